/*
 * Shows the commodity types as a list with add and delete links, and holds a second dialog for
 * entering subtypes. Each list load goes through LoadRows, which also fills hidden columns with
 * the name, parent path, level and ID that the actions need. AnchorClick hands name, level and
 * path to the entry dialog, or sends the ID for deletion. Changes reach the service at once, and
 * isEdit makes FormClose synchronise the other tables.
 */
#include "TFCmmdtType.h"

#include "MasterDataCommon.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace masterdata {

using namespace core;

namespace {

const QString kRoot = QStringLiteral("全部类别");
// The open list dialog, used as owner of the entry dialog. It is set only while ShowCmmdtTypeDlg
// is showing the list.
TFCmmdtType* g_typeDlg = nullptr;

} // namespace

TFCmmdtType::TFCmmdtType(QWidget* parent) : TFBase(parent) {
    btn4 = SetUpListDialog(this, "TFCmmdtType", QStringLiteral("商品类别"), 460, 560, "btn4");
    ASG_Tp = NewListGrid(APNL_2, "ASG_Tp", cCount);
    ASG_Tp->SetCell(cAct, 0, QStringLiteral("操作"));
    ASG_Tp->SetCell(cText, 0, QStringLiteral("商品类别"));
    ASG_Tp->SetColWidth(cNo, 35);
    ASG_Tp->SetColWidth(cAct, 60);
    // The columns from cName onwards carry data for AnchorClick and are not for display.
    for (int c = cName; c < cCount; ++c)
        ASG_Tp->SetColHidden(c, true);
    ContentLayout()->addWidget(ASG_Tp, 1);
    connect(ASG_Tp, &platform::QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) { AnchorClick(row, href); });
    ASG_Tp->SetAnchorHint([this](int row, int, const QString& href) -> QString {
        const QString name = QLatin1Char('"') + ASG_Tp->Cell(cName, row) + QLatin1Char('"');
        return href == QLatin1String("add")
                   ? QStringLiteral("新增一个") + name + QStringLiteral("的子类别")
                   : QStringLiteral("删除当前") + name + QStringLiteral("类别");
    });
    // The keys run the same handler as the links, so the rights and questions in AnchorClick apply
    // to both.
    OnGridAddDeleteKeys(ASG_Tp, [this](int row, const QString& href) { AnchorClick(row, href); });
    connect(btn4, &QToolButton::clicked, this, [this] {
        ReadRows();
        SetTipText(QStringLiteral("刷新成功！"), true);
    });
}

void TFCmmdtType::SizeColumns() {
    // 35 and 60 are the widths given to cNo and cAct in the constructor and must change together
    // with them. A grid 440 wide leaves 325 for the text, and a narrow one still gets 80.
    ASG_Tp->SetColWidth(cText, qMax(80, ASG_Tp->width() - 35 - 60 - 20));
}

void TFCmmdtType::resizeEvent(QResizeEvent* e) {
    TFBase::resizeEvent(e);
    SizeColumns();
}

void TFCmmdtType::FormShow() {
    TFBase::FormShow();
    SizeColumns();
    ReadRows();
}

void TFCmmdtType::FormClose() {
    if (isEdit)
        SyncTables(QStringLiteral("1003"));
    TFBase::FormClose();
}

void TFCmmdtType::ReadRows() {
    std::string result;
    if (CallService("Cmmdt_model/GetTypeTableE", std::string(), result, true, true))
        LoadRows(result);
}

void TFCmmdtType::LoadRows(const std::string& answer) {
    const Json rows = ParseReply(answer);
    // A reply that is no list leaves the rows on screen as they were.
    if (!rows.is_array())
        return;
    // Remembered before the rows are rebuilt, so that a refresh or deletion keeps the user's
    // place.
    const int selected = ASG_Tp->CurrentRow();
    ASG_Tp->BeginUpdate();
    ASG_Tp->SetRowCount(2);
    ASG_Tp->ClearNormalCells();
    // The minimum of 2 keeps one blank data row under the heading when the list is empty.
    ASG_Tp->SetRowCount(qMax(2, int(rows.size()) + 1));
    int r = 1;
    for (const Json& row : rows) {
        ASG_Tp->SetCell(cNo, r, QString::number(r));
        ASG_Tp->SetCell(cAct, r,
                        CenterLinks({Link(QStringLiteral("add"), QStringLiteral("add")),
                                     Link(QStringLiteral("del"), QStringLiteral("del"))}));
        ASG_Tp->SetCell(cText, r, JField(row, "cmmdtTypeText"));
        ASG_Tp->SetCell(cName, r, JField(row, "cmmdtTypeNm"));
        ASG_Tp->SetCell(cPath, r, JField(row, "parentTypeNm"));
        ASG_Tp->SetCell(cLvl, r, JField(row, "typeLvl"));
        ASG_Tp->SetCell(cId, r, JField(row, "ID"));
        ++r;
    }
    ASG_Tp->EndUpdate();
    // If row 7 was current and only 5 rows remain, row 5 is selected.
    if (selected > 1)
        ASG_Tp->SetCurrentRow(qMin(selected, ASG_Tp->LastDataRow()));
}

void TFCmmdtType::AnchorClick(int row, const QString& href) {
    const QString name = ASG_Tp->Cell(cName, row);
    // The blank row of an empty list has no type to act on, though the keys can still reach it.
    if (name.isEmpty())
        return;
    if (href == QLatin1String("add")) {
        if (!HasAnyRight("10039", "J2"))
            return;
        // The entry dialog stores the types itself. The list is read again afterwards because that
        // dialog returns no rows.
        if (ShowCmmdtTypeNewDlg(name, ASG_Tp->Cell(cLvl, row), ASG_Tp->Cell(cPath, row))) {
            ReadRows();
            isEdit = true;
        }
    } else if (href == QLatin1String("del")) {
        if (!HasAnyRight("10039", "J4"))
            return;
        // The root is recognised by its name, before the user is asked anything.
        if (name == kRoot) {
            ShowInfoMess(this, QStringLiteral("主类别不能删除滴！"));
            return;
        }
        if (!ShowAskMess(this,
                         QStringLiteral("确定要删除\"") + name + QStringLiteral("\"类别吗？")))
            return;
        std::string result;
        if (CallService("Cmmdt_model/DelCmmdtType", S(ASG_Tp->Cell(cId, row)), result, false,
                        true)) {
            SetTipText(QStringLiteral("删除类别成功啦！"), true);
            // The reply to a deletion is the remaining list, so no second read is needed.
            LoadRows(result);
            isEdit = true;
        }
    }
}

TFCmmdtTypeNew::TFCmmdtTypeNew(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFCmmdtTypeNew"));
    setWindowTitle(QStringLiteral("新增类别"));
    AHL_2->setText(windowTitle());
    resize(420, 220);
    AHL_Hint->hide();
    auto* box = new QWidget(APNL_2);
    auto* lay = new QGridLayout(box);
    lay->addWidget(new QLabel(QStringLiteral("类别名称："), box), 0, 0);
    lbl2 = new QLabel(box);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lay->addWidget(lbl2, 0, 1);
    auto* l = new QLabel(QStringLiteral("新子类别名称："), box);
    AEDT_tp = new QLineEdit(box);
    AEDT_tp->setObjectName(QStringLiteral("AEDT_tp"));
    AEDT_tp->setProperty("labelText", QStringLiteral("新子类别名称"));
    l->setBuddy(AEDT_tp);
    lay->addWidget(l, 1, 0);
    lay->addWidget(AEDT_tp, 1, 1);
    ContentLayout()->addWidget(box, 1);
    // Enter submits only when something was typed.
    connect(AEDT_tp, &QLineEdit::returnPressed, this, [this] {
        if (!AEDT_tp->text().isEmpty())
            btn1Click();
    });
}

void TFCmmdtTypeNew::FormShow() {
    TFBase::FormShow();
    // AType must be set before the dialog is shown, as ShowCmmdtTypeNewDlg does.
    lbl2->setText(AType);
    AEDT_tp->clear();
    AEDT_tp->setFocus();
}

void TFCmmdtTypeNew::btn1Click() {
    TFBase::btn1Click();
    if (!btn1->isEnabled())
        return;
    const QString caption = SaveBtn(btn1);
    // The cleaned text is written back before the check, so what is checked and sent is what the
    // user sees.
    AEDT_tp->setText(DropSpecialChars(AEDT_tp->text()));
    if (!CheckEditInput(this, AEDT_tp)) {
        // A parent "B" at level 1 with path "A" gives the new type level 2 and path "A,B". A
        // parent without a path contributes just its own name.
        QString level = QString::number(TextToInt(ALvl.trimmed()) + 1);
        QString path = APType.isEmpty() ? AType : APType + QLatin1Char(',') + AType;
        // Types directly under the root start at level 0 with an empty path, so the root's name
        // never becomes part of a path.
        if (AType == kRoot) {
            path.clear();
            level = QStringLiteral("0");
        }
        Json body{{"ID", 0},
                  {"cmmdtTypeNm", S(AEDT_tp->text().trimmed())},
                  {"parentTypeNm", S(path)},
                  {"typeLvl", S(level)}};
        std::string result;
        if (CallService("Cmmdt_model/addType", wire::DumpCompact(body), result, true, true)) {
            isEdit = true;
            // The dialog stays open with an empty field, so several subtypes of one parent can be
            // entered in a row.
            AEDT_tp->clear();
            SetTipText(QStringLiteral("新增成功，请继续录入下一类别，或关闭！"), true);
        }
    }
    // Reached after a refused input and a failed call as well, so the button is usable again in
    // each case.
    HfSaveBtn(btn1, caption);
    AEDT_tp->setFocus();
}

bool ShowCmmdtTypeDlg(QWidget* owner) {
    if (!HasAnyRight("10039", "J2,J3,J4,J5"))
        return false;
    DialogGuard<TFCmmdtType> guard;
    if (guard.refused())
        return false;
    QPointer<TFCmmdtType> dlg = new TFCmmdtType(owner);
    // Needed before ShowDialog, because the add link opens the entry dialog while this call is
    // still running.
    g_typeDlg = dlg;
    const bool ok = ShowDialog(owner, dlg);
    g_typeDlg = nullptr;
    delete dlg.data();
    return ok;
}

bool ShowCmmdtTypeNewDlg(const QString& parentName, const QString& parentLevel,
                         const QString& parentPath) {
    if (!HasAnyRight("10037", "J4"))
        return false;
    DialogGuard<TFCmmdtTypeNew> guard;
    if (guard.refused())
        return false;
    QPointer<TFCmmdtTypeNew> dlg = new TFCmmdtTypeNew(g_typeDlg);
    // These three values describe the parent. FormShow and btn1Click read them, so they are filled
    // in before the dialog is shown.
    dlg->AType = parentName;
    dlg->ALvl = parentLevel;
    dlg->APType = parentPath;
    const bool ok = ShowDialog(g_typeDlg, dlg);
    delete dlg.data();
    return ok;
}

} // namespace masterdata
