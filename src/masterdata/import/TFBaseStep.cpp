#include "TFBaseStep.h"

#include "ImportWizardParts.h"
#include "TFBaseStepUnit.h"

#include "core/cache/UCacheSync.h"
#include "core/cache/UReadClientData.h"
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFShowDlg.h"
#include "core/gateway/UDataServer.h"
#include "core/gateway/UDownFile.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UControlFun.h"
#include "core/util/UPublicFun.h"
#include "core/util/UTimerTask.h"
#include "masterdata/MasterDataCommon.h"
#include "platform/workbook/WorkbookTask.h"
#include "wire/Json.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace masterdata {

using namespace core;

namespace {

const QString kRoot = QStringLiteral("全部类别");
const char* const kPageCaptions[6] = {"1 选文件",   "2 检查文件", "3 计量单位",
                                      "4 商品类别", "5 其他类别", "6 确认"};
const int kStepOfPage[6] = {0, 1, 2, 2, 2, 3};
const char* const kBoxTitles[4] = {"仓库", "产地/品牌", "标签类别", "商品属性"};
const char* const kFilter = "商品信息表格(Excel) (*.xls *.xlsx)";

QString H(const QString& s) {
    return s.toHtmlEscaped();
}

bool IsDescendant(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

QTreeWidgetItem* FindByName(QTreeWidgetItem* node, const QString& name) {
    if (!node)
        return nullptr;
    if (TFBaseStep::NodeName(node) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem* f = FindByName(node->child(i), name))
            return f;
    return nullptr;
}

void ImportNodes(QTreeWidgetItem* node, QList<QTreeWidgetItem*>& out) {
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* c = node->child(i);
        if (TFBaseStep::IsImportNode(c))
            out << c;
        ImportNodes(c, out);
    }
}

QString Lines(const QStringList& items) {
    if (items.isEmpty())
        return QStringLiteral("无新增项");
    QStringList lines;
    for (int i = 0; i < items.size(); ++i)
        lines << QString::number(i + 1) + QStringLiteral(". ") + H(items[i]);
    return lines.join(QStringLiteral("<br>"));
}

} // namespace

// ---- category tree ---------------------------------------------------------------------------

ImportTypeTree::ImportTypeTree(TFBaseStep* wizard, QWidget* parent)
    : QTreeWidget(parent), wizard_(wizard) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void ImportTypeTree::startDrag(Qt::DropActions) {
    QTreeWidgetItem* item = currentItem();
    // Existing categories stay where they are.
    if (!TFBaseStep::IsImportNode(item))
        return;
    wizard_->qTreeDragItem = item;
    // Our own drag: the view's default would remove the rows it thinks were moved.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-quillo-category"),
                  TFBaseStep::NodeName(item).toUtf8());
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    wizard_->qTreeDragItem = nullptr;
}

void ImportTypeTree::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == this && wizard_->qTreeDragItem)
        e->acceptProposedAction();
    else
        e->ignore();
}

void ImportTypeTree::dragMoveEvent(QDragMoveEvent* e) {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (target)
        setCurrentItem(target);
    if (e->source() == this && TFBaseStep::CanDropCategory(wizard_->qTreeDragItem, target))
        e->acceptProposedAction();
    else
        e->ignore();
}

void ImportTypeTree::dropEvent(QDropEvent* e) {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    if (e->source() == this && wizard_->MoveCategory(wizard_->qTreeDragItem, target)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

// ---- wizard ----------------------------------------------------------------------------------

QString TFBaseStep::MarkText() {
    return QStringLiteral("本次导入的类别");
}

TFBaseStep::TFBaseStep(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFBaseStep"));
    setWindowTitle(QStringLiteral("商品导入"));
    resize(820, 580);
    auto* main = new QVBoxLayout(this);

    AStepBar = new ImportStepBar(this);
    main->addWidget(AStepBar);

    APG_1 = new QStackedWidget(this);
    APG_1->setObjectName(QStringLiteral("APG_1"));
    main->addWidget(APG_1, 1);
    QVBoxLayout* page[6];
    for (int i = 0; i < 6; ++i) {
        auto* w = new QWidget(APG_1);
        w->setObjectName(QStringLiteral("Page_%1").arg(i));
        page[i] = new QVBoxLayout(w);
        auto* cap = new QLabel(QStringLiteral("<b>") + QString::fromUtf8(kPageCaptions[i]) +
                                   QStringLiteral("</b>"),
                               w);
        page[i]->addWidget(cap);
        APG_1->addWidget(w);
    }

    // Page 0: the file.
    page[0]->addStretch(1);
    page[0]->addLayout(ImportFileRow(this, QStringLiteral("btn_Sel"), AEDT_File, btn_Sel));
    AHL_Down =
        new QLabel(QStringLiteral("<a href=\"down\">商品模板（Excel表格）文件下载</a>"), this);
    AHL_Down->setObjectName(QStringLiteral("AHL_Down"));
    page[0]->addWidget(AHL_Down);
    page[0]->addStretch(2);
    connect(btn_Sel, &QPushButton::clicked, this, [this] {
        const QString f =
            AskImportFile(this, false, QString(), QString(), QString::fromUtf8(kFilter));
        if (!f.isEmpty())
            AEDT_File->setText(QDir::toNativeSeparators(f));
    });
    connect(AHL_Down, &QLabel::linkActivated, this, [this] {
        QString path =
            AskImportFile(this, true, QStringLiteral("保存文件路径"),
                          QStringLiteral("Quillo商品导入模板.xls"), QString::fromUtf8(kFilter));
        if (path.isEmpty())
            return;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".xls");
        DownloadTemplateTo(path);
    });

    // Page 1: the check report.
    AHTML_Mess = new QTextBrowser(this);
    AHTML_Mess->setObjectName(QStringLiteral("AHTML_Mess"));
    page[1]->addWidget(AHTML_Mess, 1);

    // Page 2: unit rows.
    AHL_UnitHead =
        new QLabel(QStringLiteral("〓 多计量单位换算关系设置 <font "
                                  "color=\"#0080FF\">「请在下面输入框，输入对应的换算比率。"
                                  "提示：换算比率必须是 ＞ 1 的数 字」</font>"),
                   this);
    AHL_UnitHead->setObjectName(QStringLiteral("AHL_UnitHead"));
    page[2]->addWidget(AHL_UnitHead);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    AFP_Units = new QWidget(scroll);
    AFP_Units->setObjectName(QStringLiteral("AFP_Units"));
    auto* flow = new QVBoxLayout(AFP_Units);
    flow->addStretch(1);
    scroll->setWidget(AFP_Units);
    page[2]->addWidget(scroll, 1);

    // Page 3: categories.
    page[3]->addWidget(new QLabel(
        QStringLiteral("请把本次导入的类别（红色）拖放到它所属的上级类别上；已有的类别不能移动。"),
        this));
    ATV_Type = new ImportTypeTree(this, this);
    ATV_Type->setObjectName(QStringLiteral("ATV_Type"));
    page[3]->addWidget(ATV_Type, 1);

    // Page 4: the other new items.
    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("<b>") + QString::fromUtf8(kBoxTitles[i]) +
                                       QStringLiteral("</b>"),
                                   this),
                        0, i);
        AHTML_Box[i] = new QTextBrowser(this);
        AHTML_Box[i]->setObjectName(QStringLiteral("AHTML_Box%1").arg(i + 1));
        grid->addWidget(AHTML_Box[i], 1, i);
    }
    page[4]->addLayout(grid, 1);
    auto* note = new QLabel(
        QStringLiteral("以上新增项将随商品一起保存。如有错误，请在Excel电子表格中改正后重新导入。"),
        this);
    note->setWordWrap(true);
    page[4]->addWidget(note);

    // Page 5: confirm.
    AHL_Confirm = new QLabel(QStringLiteral("现在点击「确认导入」按钮，开始导入数据..."), this);
    AHL_Confirm->setObjectName(QStringLiteral("AHL_Confirm"));
    page[5]->addStretch(1);
    page[5]->addWidget(AHL_Confirm, 0, Qt::AlignCenter);
    page[5]->addStretch(2);

    auto* status = new QHBoxLayout;
    ALB_State = new QLabel(this);
    ALB_State->setObjectName(QStringLiteral("ALB_State"));
    APB_1 = new QProgressBar(this);
    APB_1->setObjectName(QStringLiteral("APB_1"));
    APB_1->setVisible(false);
    status->addWidget(ALB_State, 1);
    status->addWidget(APB_1, 1);
    main->addLayout(status);

    main->addLayout(ImportStepButtons(this, btn_Prev, btn_Next, btn_Cancel));
    for (QPushButton* b : {btn_Prev, btn_Next, btn_Cancel})
        b->setAutoDefault(false);
    connect(btn_Prev, &QPushButton::clicked, this, [this] { GoPrev(); });
    connect(btn_Next, &QPushButton::clicked, this, [this] { GoNext(); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { reject(); });

    qRead.nameExists = [](const QString& name) { return CmmdtNameExists(name); };
    // The first synchronisation runs once this creation has returned.
    StartTimerTask(std::nullopt, false, nullptr, [](Json&) { SyncTables(QStringLiteral("all")); });
    ShowPage(0);
}

TFBaseStep::~TFBaseStep() = default;

int TFBaseStep::Page() const {
    return APG_1->currentIndex();
}

void TFBaseStep::SetStep(int step) {
    AStepBar->SetStep(step);
}

void TFBaseStep::SetState(const QString& text) {
    ALB_State->setText(text);
}

void TFBaseStep::ShowPage(int page) {
    APG_1->setCurrentIndex(page);
    SetStep(kStepOfPage[page]);
    btn_Prev->setEnabled(page > 0);
    btn_Next->setText(page == 5 ? QStringLiteral("确认导入") : QStringLiteral("下一步"));
    SetState(QString());
}

void TFBaseStep::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    isClose = false;
    ShowPage(0);
    LoadReferenceLists();
}

void TFBaseStep::LoadReferenceLists() {
    qOldUnitsList.clear();
    qOldDepotList.clear();
    std::string r;
    if (CallService("Cmmdt_model/GetCmmdUnitR", "1", r, true, true))
        for (const QString& u : Q(r).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!u.trimmed().isEmpty())
                qOldUnitsList << u.trimmed();
    if (CallService("Cmmdt_model/GetCmmdDepotR", "all", r, true, true))
        for (const QString& item : Q(r).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int blank = item.indexOf(QLatin1Char(' '));
            const QString name = blank < 0 ? QString() : item.mid(blank + 1).trimmed();
            if (!name.isEmpty())
                qOldDepotList.insert(name);
        }
    // The list above leaves locked warehouses out; a locked one is no new warehouse either.
    if (CallService("Cmmdt_model/GetDepotTable", {}, r, true, true)) {
        const Json rows = ParseReply(r);
        if (rows.is_array())
            for (const Json& d : rows)
                if (const QString name = JField(d, "d_dname").trimmed(); !name.isEmpty())
                    qOldDepotList.insert(name);
    }
    qRead.oldUnits = qOldUnitsList;
    qRead.oldDepots = qOldDepotList;
}

bool TFBaseStep::DownloadTemplateTo(const QString& path) {
    const bool ok = DownloadImportTemplateTo(this, QStringLiteral("cmmdttempl.xls"), path);
    if (ok)
        SetState(QStringLiteral("模板已保存到：") +
                 QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    return ok;
}

bool TFBaseStep::ReadFile() {
    const QString path = AEDT_File->text().trimmed();
    if (path.isEmpty()) {
        ShowInfoMess(this, QStringLiteral("请先选择文件！"));
        return false;
    }
    qRead.iErrNum = 0;
    SetState(QStringLiteral("正在打开文件，请稍后.."));
    APB_1->setRange(0, 100);
    APB_1->setValue(0);
    APB_1->setVisible(true);
    platform::workbook::ReadError error = platform::workbook::ReadError::None;
    QString message;
    std::unique_ptr<platform::workbook::Workbook> book =
        platform::workbook::WorkbookTask::ReadWaiting(
            QDir::fromNativeSeparators(path), &error, &message,
            [this](int percent) { APB_1->setValue(percent); });
    if (!book) {
        APB_1->setVisible(false);
        SetState(QString());
        ShowInfoMess(this, message.isEmpty() ? platform::workbook::ReadErrorText(error) : message);
        return false;
    }
    if (!CmmdtImportReader::IsTemplate(*book)) {
        APB_1->setVisible(false);
        SetState(QString());
        ShowInfoMess(this, QStringLiteral("请不要更改模板格式，导入文件出错！"));
        return false;
    }
    qRead.oldUnits = qOldUnitsList;
    qRead.oldDepots = qOldDepotList;
    int lastSheet = -1;
    qRead.Read(*book, [&](int sheet, int row, int last) {
        if (sheet != lastSheet) {
            lastSheet = sheet;
            APB_1->setRange(0, std::max(1, last));
            SetState(QStringLiteral("正在准备导入") + CmmdtImportReader::TableName(sheet) +
                     QStringLiteral("数据..."));
        }
        // The display repaints now and then, not on every row.
        if (row % 50 == 0 || row == last) {
            APB_1->setValue(row);
            ALB_State->setText(CmmdtImportReader::TableName(sheet) + QStringLiteral("：共") +
                               QString::number(last - 1) + QStringLiteral("行，正在读取第") +
                               QString::number(row + 1) + QStringLiteral("行"));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
    qRead.AddSummaries();
    AHTML_Mess->setHtml(ReportHtml());
    APB_1->setVisible(false);
    return true;
}

QString TFBaseStep::ReportHtml() const {
    return ImportReportHtml(
        qRead.qMess, qRead.AcceptedRows(), qRead.iErrNum,
        {QStringLiteral("没有可导入的商品数据，不能继续操作！"),
         QStringLiteral("您可以忽略放弃这几条商品的导入，直接点击下一步"),
         QStringLiteral("也可以暂时放弃本操作，重新修改后再进行导入商品操作！")});
}

QList<TFBaseStepUnit*> TFBaseStep::UnitRows() const {
    QList<TFBaseStepUnit*> rows;
    auto* flow = static_cast<QVBoxLayout*>(AFP_Units->layout());
    for (int i = 0; i < flow->count(); ++i)
        if (auto* r = qobject_cast<TFBaseStepUnit*>(flow->itemAt(i)->widget()))
            rows << r;
    return rows;
}

bool TFBaseStep::BuildUnitPage() {
    for (TFBaseStepUnit* r : UnitRows())
        delete r;
    auto* flow = static_cast<QVBoxLayout*>(AFP_Units->layout());
    int n = 0;
    for (std::size_t i = 0; i < qRead.qUnits.size(); ++i) {
        const ImportUnitSet& u = qRead.qUnits[i];
        if (!u.isUnt)
            continue;
        auto* row = new TFBaseStepUnit(AFP_Units);
        row->setObjectName(QStringLiteral("Units_%1").arg(i));
        row->SetUnit(u.Units, u.OldUnits);
        flow->insertWidget(flow->count() - 1, row);
        ++n;
    }
    return n > 0;
}

QTreeWidgetItem* TFBaseStep::RootNode() const {
    return ATV_Type->topLevelItemCount() > 0 ? ATV_Type->topLevelItem(0) : nullptr;
}

QString TFBaseStep::NodeName(const QTreeWidgetItem* node) {
    if (!node)
        return {};
    const QString t = node->text(0);
    const int semi = t.indexOf(QLatin1Char(';'));
    return semi < 0 ? t : t.left(semi);
}

bool TFBaseStep::IsImportNode(const QTreeWidgetItem* node) {
    return node && node->parent() && node->text(0).contains(QLatin1Char(';'));
}

bool TFBaseStep::CanDropCategory(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) {
    return IsImportNode(dragged) && target && target != dragged &&
           target->treeWidget() == dragged->treeWidget() && !IsDescendant(target, dragged);
}

QString TFBaseStep::ParentPath(const QTreeWidgetItem* node) {
    QStringList names;
    // Ancestors below the root, top down.
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p && p->parent();
         p = p->parent())
        names.prepend(NodeName(p));
    return names.join(QLatin1Char(','));
}

int TFBaseStep::TypeLevel(const QTreeWidgetItem* node) {
    int depth = 0;
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth - 1;
}

void TFBaseStep::SyncTypesFromTree() {
    QTreeWidgetItem* root = RootNode();
    if (!root)
        return;
    QList<QTreeWidgetItem*> nodes;
    ImportNodes(root, nodes);
    // Every node of this import, so the children of a moved node follow it.
    for (QTreeWidgetItem* n : nodes)
        for (ImportCategory& c : qRead.qType)
            if (c.cmmdtTypeNm == NodeName(n)) {
                c.parentTypeNm = ParentPath(n);
                c.typeLvl = TypeLevel(n);
            }
}

bool TFBaseStep::MoveCategory(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    if (!CanDropCategory(dragged, target))
        return false;
    QTreeWidgetItem* parent = dragged->parent();
    parent->takeChild(parent->indexOfChild(dragged));
    target->addChild(dragged);
    target->setExpanded(true);
    dragged->setExpanded(true);
    ATV_Type->setCurrentItem(dragged);
    SyncTypesFromTree();
    return true;
}

bool TFBaseStep::BuildTypePage() {
    const Json t = GetCmmdtType();
    FillHtmlTreeList(ATV_Type, t.contains("data") ? t["data"] : Json::array(), QString());
    QTreeWidgetItem* root = RootNode();
    if (!root) {
        root = new QTreeWidgetItem(ATV_Type);
        root->setText(0, kRoot);
    }
    std::vector<const ImportCategory*> pending;
    for (const ImportCategory& c : qRead.qType)
        if (!FindByName(root, c.cmmdtTypeNm))
            pending.push_back(&c);
    const int added = int(pending.size());
    auto add = [&](const ImportCategory* c, QTreeWidgetItem* under) {
        auto* item = new QTreeWidgetItem(under);
        item->setText(0, c->cmmdtTypeNm + QLatin1Char(';') + MarkText());
        item->setForeground(0, QColor(0xE0, 0x20, 0x20));
    };
    // A stored parent may itself be new: place in passes until nothing more finds its parent.
    for (bool progress = true; progress && !pending.empty();) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const QStringList path =
                (*it)->parentTypeNm.split(QLatin1Char(','), Qt::SkipEmptyParts);
            QTreeWidgetItem* under = path.isEmpty() ? root : FindByName(root, path.last());
            if (!under) {
                ++it;
                continue;
            }
            add(*it, under);
            it = pending.erase(it);
            progress = true;
        }
    }
    for (const ImportCategory* c : pending)
        add(c, root);
    ATV_Type->expandAll();
    SyncTypesFromTree();
    return added > 0;
}

bool TFBaseStep::BuildOtherPage() {
    const QStringList* lists[4] = {&qRead.qDepot, &qRead.qBrands, &qRead.qTags, &qRead.qCmmPR};
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        AHTML_Box[i]->setHtml(Lines(*lists[i]));
        any = any || !lists[i]->isEmpty();
    }
    return any;
}

void TFBaseStep::EnterPage(int page) {
    for (; page < 5; ++page) {
        const bool has = page == 2   ? BuildUnitPage()
                         : page == 3 ? BuildTypePage()
                         : page == 4 ? BuildOtherPage()
                                     : true;
        skipped[page] = !has;
        if (has)
            break;
    }
    ShowPage(page);
}

void TFBaseStep::GoNext() {
    switch (Page()) {
    case 0:
        if (ReadFile()) {
            for (bool& s : skipped)
                s = false;
            ShowPage(1);
        }
        return;
    case 1:
        if (qRead.AcceptedRows() == 0) {
            ShowInfoMess(this, QStringLiteral("没有可导入的商品记录！"));
            return;
        }
        if (qRead.iErrNum > 0 &&
            !ShowAskMess(this, QStringLiteral("存在错误记录，是否忽略继续下一步？")))
            return;
        EnterPage(2);
        return;
    case 2: {
        const QList<TFBaseStepUnit*> rows = UnitRows();
        for (TFBaseStepUnit* r : rows)
            if (!r->IsEditEnd()) {
                ShowInfoMess(this, QStringLiteral("计量单位的换算关系有遗漏，请检查并填写"));
                return;
            }
        for (TFBaseStepUnit* r : rows)
            for (ImportUnitSet& u : qRead.qUnits)
                if (u.OldUnits == r->qUnit)
                    u.Units = r->GetUnit();
        EnterPage(3);
        return;
    }
    case 3: {
        bool top = false;
        if (QTreeWidgetItem* root = RootNode())
            for (int i = 0; i < root->childCount(); ++i)
                top = top || IsImportNode(root->child(i));
        if (top && !ShowAskMess(this, QStringLiteral("仍有部分商品类别在顶层，是否正确？")))
            return;
        EnterPage(4);
        return;
    }
    case 4:
        ShowPage(5);
        return;
    case 5:
        if (Upload())
            accept();
        return;
    }
}

void TFBaseStep::GoPrev() {
    const int page = Page();
    if (page == 0)
        return;
    if (page == 1) {
        if (!ShowAskMess(this, QStringLiteral("要重新导入数据吗？之前导入的数据将被清除！")))
            return;
        qRead.Clear();
        AHTML_Mess->clear();
        ShowPage(0);
        return;
    }
    int p = page - 1;
    while (p >= 2 && skipped[p])
        --p;
    ShowPage(p);
}

void TFBaseStep::SetButtonsEnabled(bool on) {
    btn_Cancel->setEnabled(on);
    btn_Next->setEnabled(on);
    btn_Prev->setEnabled(on);
}

bool TFBaseStep::Upload() {
    if (!ShowAskMess(this, QStringLiteral("确认要执行本次数据导入吗！")))
        return false;
    SetState(QStringLiteral("开始数据编码打包..."));
    const std::string importId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::vector<std::string> parts = qRead.PayloadParts(UploadPartBytes, importId);
    SetState(QStringLiteral("打包完成，上传数据(可能得需要一点时间，请稍后)..."));
    SetButtonsEnabled(false);
    isClose = true;
    const bool ok = UploadParts(parts, importId);
    APB_1->setVisible(false);
    SetButtonsEnabled(true);
    isClose = false;
    if (!ok)
        return false;
    SyncTables(QStringLiteral("all"));
    SetState(QStringLiteral("数据导入完成。"));
    return true;
}

bool TFBaseStep::UploadParts(const std::vector<std::string>& parts, const std::string& importId) {
    const int n = int(parts.size());
    APB_1->setRange(0, n);
    APB_1->setValue(0);
    APB_1->setVisible(true);
    for (int i = 0; i < n; ++i) {
        SetState(QStringLiteral("正在上传第%1/%2部分数据...").arg(i + 1).arg(n));
        APB_1->setVisible(true);
        APB_1->setValue(i);
        std::string result;
        const bool last = i + 1 == n;
        if (last)
            SetState(QStringLiteral(
                         "正在上传第%1/%2部分数据，并保存全部商品(可能得需要一点时间，请稍后)...")
                         .arg(n)
                         .arg(n));
        // Quiet on success and on a lost answer; a refusal shows the service's message.
        if (CallService("Cmmdt_model/saveCmmdtImputAllData", parts[size_t(i)], result, false,
                        true)) {
            if (last) {
                APB_1->setValue(n);
                ShowInfoMess(this, QStringLiteral("数据导入成功，共导入%1个商品！")
                                       .arg(QString::fromStdString(result)));
                return true;
            }
            continue;
        }
        if (!last) {
            SetState(QStringLiteral("数据导入失败，没有导入任何数据；请按提示修改后重试。"));
            return false;
        }
        return AwaitImport(importId);
    }
    return false;
}

bool TFBaseStep::AwaitImport(const std::string& importId) {
    // The last part's answer did not say it was stored: the service may still be storing it, or
    // have stored it after the wait ran out. Only its own record decides.
    const std::string args = wire::DumpCompact(Json{{"ImportID", importId}});
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        std::string state;
        if (!CallService("Cmmdt_model/getImputState", args, state, false, true)) {
            SetState(QStringLiteral("无法确认本次导入的结果，请稍后刷新商品列表查看。"));
            ShowInfoMess(
                this, QStringLiteral(
                          "网络出错，无法确认本次导入的结果，请稍后刷新商品列表查看是否已导入！"));
            return false;
        }
        if (state.rfind("done:", 0) == 0) {
            ShowInfoMess(this, QStringLiteral("数据导入成功，共导入%1个商品！")
                                   .arg(QString::fromStdString(state.substr(5))));
            return true;
        }
        if (state != "running" || waited.elapsed() > ImportWaitMs) {
            if (state == "running") {
                SetState(QStringLiteral("服务仍在保存本次导入，请稍后刷新商品列表查看。"));
                ShowInfoMess(this,
                             QStringLiteral("服务仍在保存本次导入，请稍后刷新商品列表查看！"));
            } else {
                SetState(QStringLiteral("数据导入失败，没有导入任何数据；请按提示修改后重试。"));
                if (state == "none")
                    ShowInfoMess(this, QStringLiteral("网络出错，没有导入任何数据，请稍后重试！"));
            }
            return false;
        }
        SetState(QStringLiteral("服务正在保存导入的商品，请稍后..."));
        QEventLoop wait;
        QTimer::singleShot(ImportPollMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

void TFBaseStep::closeEvent(QCloseEvent* e) {
    if (isClose) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TFBaseStep::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && isClose) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFBaseStep::reject() {
    // Closing is refused while the upload runs.
    if (isClose)
        return;
    QDialog::reject();
}

bool ShowBaseStepDlg(QWidget* owner, const Json& colHead) {
    if (!HasAnyRight("10013", "J2,J3"))
        return false;
    DialogGuard<TFBaseStep> guard;
    if (guard.refused())
        return false;
    QPointer<TFBaseStep> dlg = new TFBaseStep(owner);
    dlg->tmArr = colHead;
    const bool ok = ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace masterdata
