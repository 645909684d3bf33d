/*
 * Edits the whole list of circles in one grid and saves it with one call. FormShow reads the list
 * into FillGrid, links and keys then change rows on screen only, and btn1Click sends the body made
 * by BuildBody and refills the grid from the reply. The hidden ID column tells stored circles from
 * new ones: a stored row is marked for deletion in cDel and can be restored, while a new row is
 * simply removed. Other tables are synchronised on closing, not on each save.
 */
#include "TFCirclesGroup.h"

#include "LinkedRows.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"

#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace masterdata {

namespace {

// The leading empty entry lets a circle have no default price type.
const QStringList& PriceTypes() {
    static const QStringList items{QString(), QStringLiteral("零售价"), QStringLiteral("批发价"),
                                   QStringLiteral("VIP会员价"), QStringLiteral("网价")};
    return items;
}

// This mark is both the state tested in cDel and the text sent as CG_DEL.
const QString kDel = QStringLiteral("DEL");

QString HfLink() {
    return QStringLiteral("<P align=\"center\">") + core::HtmlBtnLink(core::htNoDel) +
           QStringLiteral("</P>");
}

} // namespace

TFCirclesGroup::TFCirclesGroup(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFCirclesGroup"));
    setWindowTitle(QStringLiteral("圈子"));
    AHL_2->setText(QStringLiteral("圈子管理"));
    AHL_Hint->setText(QStringLiteral("同事是圈子，邻居和同行是圈子，客户和供应商也是圈子，"
                                     "定义不同圈子，拓展自己的生意"));
    resize(640, 480);
    RegisterEditRowPictures();
    ASG_1 = new platform::QuilloGrid(APNL_2);
    ASG_1->setObjectName(QStringLiteral("ASG_1"));
    ContentLayout()->addWidget(ASG_1, 1);
    ASG_1->View()->setItemDelegateForColumn(cPrice, new ComboColumnDelegate(PriceTypes(), this));
    // A row marked for deletion is locked until it is restored.
    ASG_1->SetEditableTest([this](int col, int row) {
        return ASG_1->IsDataRow(row) && (col == cName || col == cPrice || col == cNode) &&
               ASG_1->Cell(cDel, row) != kDel;
    });
    ASG_1->SetAnchorHint([](int, int, const QString& href) {
        if (href == QLatin1String("add"))
            return QStringLiteral("表末尾新增一行");
        if (href == QLatin1String("del"))
            return QStringLiteral("删除本行");
        if (href == QLatin1String("hf"))
            return QStringLiteral("取消对此行的删除");
        return QString();
    });
    connect(ASG_1, &platform::QuilloGrid::anchorClicked, this, &TFCirclesGroup::ASG_1AnchorClick);
    ASG_1->View()->installEventFilter(this);
    ResetGrid();
}

void TFCirclesGroup::ResetGrid() {
    ASG_1->BeginUpdate();
    ASG_1->SetColCount(cCount);
    ASG_1->SetFixedRows(1);
    ASG_1->SetRowCount(2);
    ASG_1->ClearAll();
    const QStringList heads{QStringLiteral("序"),       QStringLiteral("操作"),
                            QStringLiteral("圈子名称"), QStringLiteral("销售默认"),
                            QStringLiteral("备注"),     QString(),
                            QStringLiteral("del"),      QStringLiteral("ID")};
    // One width for each entry of Col, in the same order as heads. A new column needs an entry in
    // both lists, since the loop indexes them up to cCount.
    const int widths[] = {30, 50, 150, 90, 200, 40, 0, 0};
    for (int c = 0; c < cCount; ++c) {
        ASG_1->SetCell(c, 0, heads[c]);
        ASG_1->SetColWidth(c, widths[c]);
    }
    ASG_1->SetColHidden(cDel, true);
    ASG_1->SetColHidden(cID, true);
    ASG_1->SetColAlignment(cNo, Qt::AlignHCenter);
    ASG_1->SetColAlignment(cLink, Qt::AlignHCenter);
    ASG_1->EndUpdate();
}

void TFCirclesGroup::FillGrid(const core::Json& circles) {
    // Starting from a fresh layout also discards deletion marks and unsaved rows.
    ResetGrid();
    ASG_1->BeginUpdate();
    if (circles.is_array())
        for (const core::Json& c : circles) {
            const int row = AddLinkedRow(ASG_1, cLink);
            ASG_1->SetCell(cName, row, core::JsonMemberText(c, QStringLiteral("CG_Name")));
            ASG_1->SetCell(cPrice, row, core::JsonMemberText(c, QStringLiteral("CG_PriceType")));
            ASG_1->SetCell(cNode, row, core::JsonMemberText(c, QStringLiteral("CG_Node")));
            ASG_1->SetCell(cID, row, core::JsonMemberText(c, QStringLiteral("CG_ID")));
        }
    // Added even for an empty list, so that there is a row to type a new circle into. FormShow and
    // btn1Click put the cursor there.
    AddLinkedRow(ASG_1, cLink);
    ASG_1->EndUpdate();
    ColourRows();
}

void TFCirclesGroup::ColourRows() {
    ASG_1->ClearRowColors();
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r) {
        // Rows without an ID are not stored yet and keep the default colours. Stored rows get
        // blue, or red once marked for deletion.
        if (ASG_1->Cell(cID, r).isEmpty())
            continue;
        if (ASG_1->Cell(cDel, r) == kDel)
            ASG_1->SetRowColor(r, QColor(), QColor(0xFF, 0, 0));
        else
            ASG_1->SetRowColor(r, QColor(), QColor(0, 132, 196));
    }
}

void TFCirclesGroup::EditName(int row) {
    if (!ASG_1->IsDataRow(row))
        return;
    ASG_1->SetCurrentRow(row);
    // The view's model has no heading row, hence the offset from the grid row.
    const QModelIndex i = ASG_1->View()->model()->index(row - ASG_1->FirstDataRow(), cName);
    ASG_1->View()->setCurrentIndex(i);
    // A locked row becomes current but opens no editor.
    if (ASG_1->IsCellEditable(cName, row))
        ASG_1->View()->edit(i);
}

void TFCirclesGroup::FormShow() {
    TFBase::FormShow();
    std::string answer;
    core::Json rows;
    // A failed read and a reply that is no array both end in an empty grid with its entry row.
    if (core::ReadCustGroups(answer) && core::ParseJsonArray(QString::fromStdString(answer), rows))
        FillGrid(rows);
    else
        FillGrid(core::Json::array());
    EditName(ASG_1->LastDataRow());
}

void TFCirclesGroup::ASG_1AnchorClick(int row, int, const QString& href) {
    // Commits the text being typed before rows are added, marked or removed.
    ASG_1->CloseEditor();
    if (href == QLatin1String("add")) {
        EditName(AddLinkedRow(ASG_1, cLink));
    } else if (href == QLatin1String("del")) {
        // The service must be told about the removal of a stored circle, so its row stays with a
        // mark and a restore link. A row without an ID is unknown to the service and is dropped at
        // once, without a question.
        if (!ASG_1->Cell(cID, row).isEmpty()) {
            if (!core::ShowAskMess(this, QStringLiteral("确认要删除此行吗？")))
                return;
            ASG_1->SetCell(cDel, row, kDel);
            ASG_1->SetCell(cLink, row, HfLink());
        } else {
            RemoveLinkedRow(ASG_1, row, cLink);
        }
        ColourRows();
        EditName(ASG_1->FirstDataRow());
    } else if (href == QLatin1String("hf")) {
        if (!core::ShowAskMess(this, QStringLiteral("确认要恢复被删除的数据吗？")))
            return;
        // Clearing the mark makes the row editable again, and the ordinary links replace the
        // restore link.
        ASG_1->SetCell(cDel, row, QString());
        ASG_1->SetCell(cLink, row, AddDelLinks());
        ColourRows();
    }
}

bool TFCirclesGroup::BuildBody(core::Json& body) {
    ASG_1->CloseEditor();
    body = core::Json{{"Data", core::Json::array()}};
    // Counts the cleaned, trimmed names of the rows that will remain. Marked rows are left out, so
    // a circle can be deleted and its name given to a new row in the same save.
    QHash<QString, int> seen;
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r) {
        const QString name = core::DropSpecialChars(ASG_1->Cell(cName, r)).trimmed();
        if (!name.isEmpty() && ASG_1->Cell(cDel, r) != kDel)
            ++seen[name];
    }
    // Two rows of one name would leave one of them unsaved without a word: say which.
    QStringList twice;
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
        if (it.value() > 1)
            twice << it.key();
    if (!twice.isEmpty()) {
        // QHash has no fixed order, so sorting keeps the message the same from one attempt to the
        // next.
        twice.sort();
        SetTipText(QStringLiteral("圈子名称“%1”重复，请修改后再保存！")
                       .arg(twice.join(QStringLiteral("、"))),
                   false);
        return false;
    }
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r) {
        const QString name = core::DropSpecialChars(ASG_1->Cell(cName, r)).trimmed();
        // Skips the entry row at the end and any other row without a name.
        if (name.isEmpty())
            continue;
        auto text = [&](int c) { return core::DropSpecialChars(ASG_1->Cell(c, r)).toStdString(); };
        // Marked rows are sent too, with CG_DEL set to "DEL". A new circle goes out with an empty
        // CG_ID.
        body["Data"].push_back({{"CG_Name", name.toStdString()},
                                {"CG_PriceType", text(cPrice)},
                                {"CG_Node", text(cNode)},
                                {"CG_DEL", text(cDel)},
                                {"CG_ID", text(cID)}});
    }
    if (body["Data"].empty()) {
        SetTipText(QStringLiteral("请输入圈子数据！"), false);
        EditName(ASG_1->FirstDataRow());
        return false;
    }
    return true;
}

void TFCirclesGroup::btn1Click() {
    TFBase::btn1Click();
    core::Json body;
    // BuildBody has already shown its tip, and the button has not been changed yet, so nothing
    // needs restoring here.
    if (!BuildBody(body))
        return;
    const QString caption = SaveBtn(btn1);
    std::string answer;
    const bool ok = core::SaveCustGroup(wire::DumpCompact(body), answer);
    // Restored before the result is tested, so that a failed save can be tried again.
    HfSaveBtn(btn1, caption);
    if (!ok)
        return;
    // Set before the reply is parsed: the save has succeeded by then, so closing must synchronise
    // even when the returned list is unreadable.
    synced_ = true;
    isEdit = true;
    core::Json rows;
    if (!core::ParseJsonArray(QString::fromStdString(answer), rows)) {
        SetTipText(QStringLiteral("网络错误，请稍后重试！"), false);
        return;
    }
    // Reloading from the reply gives new circles their IDs, so that a second save does not send
    // them as new, and removes rows that are no longer in the list.
    FillGrid(rows);
    SetTipText(QStringLiteral("保存成功"), true);
    EditName(ASG_1->LastDataRow());
}

void TFCirclesGroup::FormClose() {
    if (isEdit || synced_)
        core::SyncTables(QStringLiteral("1025"));
    TFBase::FormClose();
}

bool TFCirclesGroup::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == ASG_1->View() && ev->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(ev);
        const int row = ASG_1->CurrentRow();
        if (k->text() == QLatin1String("+") || k->text() == QLatin1String("=")) {
            // On a row without a name the key is not consumed and goes on to the base class, so
            // repeated presses do not pile up blank rows.
            if (ASG_1->IsDataRow(row) && !ASG_1->Cell(cName, row).trimmed().isEmpty()) {
                EditName(AddLinkedRow(ASG_1, cLink));
                return true;
            }
        } else if (k->text() == QLatin1String("-") && ASG_1->IsDataRow(row)) {
            // Takes the same path as the link, including the question before a stored circle is
            // marked.
            ASG_1AnchorClick(row, cLink, QStringLiteral("del"));
            return true;
        }
    }
    return TFBase::eventFilter(obj, ev);
}

bool ShowCirclesGroupDlg(QWidget* owner) {
    if (!core::HasAnyRight("10015", "J2,J3"))
        return false;
    core::DialogGuard<TFCirclesGroup> guard;
    if (guard.refused())
        return false;
    QPointer<TFCirclesGroup> dlg = new TFCirclesGroup(owner);
    const bool ok = core::ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace masterdata
