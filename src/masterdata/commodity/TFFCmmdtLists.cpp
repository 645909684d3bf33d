/*
 * Turns the filter boxes of the commodity list into one JSON text, gets the matching rows for it
 * and shows them in the grid. Rows come from the local cache when it answers the list and from the
 * service otherwise; both routes feed the same Fill, which builds the grid rows, and Show then
 * installs them. The column definitions made by BuildLayout also name the fields that are read, so
 * they must exist before a load. The state change and the deletion act on c_PID values taken from
 * grid cells, then sync the tables and query again. The cache route runs on a worker with a second
 * thread beside it, while the grid itself is touched only by the calling code.
 */
#include "TFFCmmdtLists.h"

#include "CmmdtExport.h"
#include "TFCommdtPrice.h"
#include "masterdata/MasterDataCommon.h"
#include "masterdata/import/TFBaseStep.h"

#include "core/cache/UCacheSync.h"
#include "core/cache/UReadClientData.h"
#include "core/dialogs/TFProgress.h"
#include "core/dialogs/UBrowserData.h"
#include "core/gateway/UDataServer.h"
#include "core/util/GridCellText.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace masterdata {

using namespace core;

namespace {
// Serves as the first text of the category box, as an argument when the tree is filled and as an
// argument when the selection is read back, so the three uses have to stay the same text.
const QString kAll = QStringLiteral("全部类别");
}

// Only creates the widgets and connects them; the boxes get their entries in ACreate, because that
// takes service calls.
TFFCmmdtLists::TFFCmmdtLists(QWidget* parent) : TFFBaseGridTree(parent) {
    setObjectName(QStringLiteral("TFFCmmdtLists"));
    CAL_4->setText(QStringLiteral("商品管理"));
    APNL_5Cpt->setText(QStringLiteral("商品列表"));
    QHBoxLayout* bar = FilterLayout();
    // An empty label adds the widget alone, as for the query button and the count label.
    auto add = [&](const QString& label, QWidget* w) {
        if (!label.isEmpty()) {
            auto* l = new QLabel(label, APNL_4);
            l->setBuddy(w);
            bar->addWidget(l);
        }
        bar->addWidget(w);
    };
    AEDT_MC = new QLineEdit(APNL_4);
    AEDT_MC->setObjectName(QStringLiteral("AEDT_MC"));
    AEDT_MC->setPlaceholderText(QStringLiteral("编码/名称/规格"));
    add(QStringLiteral("商品"), AEDT_MC);
    cbb_Type = new TreeComboBox(APNL_4);
    cbb_Type->setObjectName(QStringLiteral("cbb_Type"));
    cbb_Type->setMinimumWidth(130);
    cbb_Type->setText(kAll);
    add(QStringLiteral("类别"), cbb_Type);
    ACB_Tag = new QComboBox(APNL_4);
    ACB_Tag->setObjectName(QStringLiteral("ACB_Tag"));
    // Boxes filled later keep a readable width instead of shrinking to their arrow.
    ACB_Tag->setMinimumWidth(110);
    ACB_Tag->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    add(QStringLiteral("标签"), ACB_Tag);
    ACB_Brand = new QComboBox(APNL_4);
    ACB_Brand->setObjectName(QStringLiteral("ACB_Brand"));
    ACB_Brand->setMinimumWidth(110);
    ACB_Brand->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    add(QStringLiteral("品牌"), ACB_Brand);
    // A double click shows the commodity's quick view.
    connect(ASG_Tp->View(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        // The view's index does not count the fixed rows, so they are added before the visible row
        // is mapped to the real one. With 2 fixed rows, index row 4 is visible row 6.
        QuickView(ASG_Tp->RealRowOfVisible(ASG_Tp->FixedRows() + i.row()));
    });
    btn2 = new QPushButton(QStringLiteral("查询"), APNL_4);
    btn2->setObjectName(QStringLiteral("btn2"));
    add({}, btn2);
    AHL_1 = new QLabel(APNL_4);
    AHL_1->setObjectName(QStringLiteral("AHL_1"));
    add({}, AHL_1);
    bar->addStretch(1);
    ACHK_Chk()->show();

    AGB_btn14->setText(QStringLiteral("刷新数据"));
    AGB_New = new QPushButton(QStringLiteral("新增商品"), this);
    AGB_New->setObjectName(QStringLiteral("AGB_New"));
    AGB_PL = new QToolButton(this);
    AGB_PL->setObjectName(QStringLiteral("AGB_PL"));
    AGB_PL->setText(QStringLiteral("批量设置"));
    AGB_PL->setPopupMode(QToolButton::InstantPopup);
    APM_PL = new QMenu(AGB_PL);
    APM_PL->setObjectName(QStringLiteral("APM_PL"));
    // Returns the action so that the caller can still change it after it is connected.
    auto item = [&](const QString& t, std::function<void()> f) {
        QAction* a = APM_PL->addAction(t);
        connect(a, &QAction::triggered, this, f);
        return a;
    };
    item(QStringLiteral("导入商品"), [this] { ImportCommodities(); });
    APM_PL->addSeparator();
    item(QStringLiteral("导出全部商品"), [this] { ExportAll(); });
    item(QStringLiteral("导出选择商品"), [] {})->setEnabled(false);
    APM_PL->addSeparator();
    item(QStringLiteral("禁用所选择商品"), [this] { SetState(QStringLiteral("jy")); });
    item(QStringLiteral("启用选择商品"), [this] { SetState(QStringLiteral("qy")); });
    APM_PL->addSeparator();
    item(QStringLiteral("批量调整选择商品价格"), [this] { BatchPrice(); });
    APM_PL->addSeparator();
    item(QStringLiteral("删除选择商品"), [this] { SetState(QStringLiteral("sc")); });
    AGB_PL->setMenu(APM_PL);
    ButtonLayout()->addWidget(AGB_New);
    ButtonLayout()->addWidget(AGB_PL);

    connect(btn2, &QPushButton::clicked, this, [this] { Query(); });
    connect(AEDT_MC, &QLineEdit::returnPressed, this, [this] { Query(); });
    connect(AGB_btn14, &QPushButton::clicked, this, [this] {
        // The sync goes before the query because Query may answer from the local cache.
        SyncTables(QStringLiteral("1002"));
        Query();
    });
    connect(AGB_New, &QPushButton::clicked, this,
            [] { SessionHost().OpenMenuItem(mtCmmdtEdit, QString()); });
    connect(ASG_Tp, &QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) { AnchorClick(row, href); });
    // The href values are the ones AnchorClick acts on; a new link needs an entry in both places.
    // Other hrefs get no hint.
    ASG_Tp->SetAnchorHint([](int, int, const QString& href) -> QString {
        if (href == QLatin1String("edt"))
            return QStringLiteral("编辑修改当前行商品");
        if (href == QLatin1String("cp"))
            return QStringLiteral("按照当前行商品数据，新建一个类似商品");
        if (href == QLatin1String("del"))
            return QStringLiteral("删除当前这一行商品");
        return {};
    });
    connect(ASG_Tp, &QuilloGrid::checkBoxClicked, this, [this] { UpdateCount(); });
}

// Finding columns by field name keeps the code independent of their order. The exceptions are the
// first four: 0 (row number), 1 (hidden), 2 (check box) and 3 (links) are used by number, so they
// must keep their places in BuildLayout.
int TFFCmmdtLists::col(const char* field) const {
    return ASG_Tp->FieldCol(QString::fromLatin1(field));
}

// Clearing qSWhere makes an export before the first query take its filter from the boxes. Each
// lookup stands alone: if one call fails, its box is not filled and the others still are.
void TFFCmmdtLists::ACreate(const QString& sJson) {
    TFFBaseGridTree::ACreate(sJson);
    qSWhere.clear();
    std::string r;
    if (CallService("Cmmdt_model/GetType", {}, r, true, true)) {
        const Json tree = ParseReply(r);
        if (tree.is_array())
            FillTreeCombo(cbb_Type, tree, kAll);
    }
    BuildLayout();
    if (CallService("public_model/GetBasicInText", "商品标签", r, true, true))
        ComboLoadList(ACB_Tag, Q(r), true);
    if (CallService("public_model/GetBasicInText", "商品品牌", r, true, true))
        ComboLoadList(ACB_Brand, Q(r), true);
    SetGridEmptyState(QStringLiteral("没有找到商品"));
}

bool TFFCmmdtLists::AClose() {
    TFFBaseGridTree::AClose();
    return true;
}

// Lays out the grid and keeps the definitions in cmmCol_H. NewFill later reads the field name of
// column c from entry c of this list, so a column added here is also requested and filled without
// further code, provided the cache or the service supplies a field of that name.
void TFFCmmdtLists::BuildLayout() {
    Json cols = Json::array();
    int i = 0;
    // The running index gives each column the next position, so the order of the calls below is
    // the order on screen.
    auto c = [&](const char* f, const char* t, const char* a, int w, bool hide = false) {
        AddColumnDef(&cols, QString::fromLatin1(f), QString::fromUtf8(t), QString::fromLatin1(a),
                     i++, w, hide, 1);
    };
    c("A", "序", "center", 40);
    c("B", "组", "center", 20);
    c("C", "选", "center", 20);
    c("D", "操作", "center", 80);
    c("c_Code", "编码", "left", 80);
    c("c_Name", "商品名称", "left", 200);
    c("c_Py", "缩写", "left", 80);
    c("c_spec", "规格/型号", "left", 100);
    c("c_Label", "精细管理", "center", 100);
    c("c_PrVal", "属性", "center", 80);
    c("c_Type", "商品类别", "left", 100);
    c("c_dDepot", "默认仓库", "left", 100);
    c("c_Tag", "标签", "left", 90);
    c("c_Brand", "品牌", "left", 90);
    c("c_Units", "计量单位", "left", 100);
    c("c_Shel", "保质期", "right", 50);
    c("c_reShel", "保质预警", "center", 50);
    c("c_Note", "备注", "left", 100);
    const bool prices = SessionHost().GetUserDataStr("S", "US_PrXS") == "1";
    // The batch price change reads the four prices of a row; without the price right they
    // stay hidden.
    c("c_Price", "零售单价", "right", 80, !prices);
    c("c_wPrice", "批发单价", "right", 0, true);
    c("c_vipPrice", "VIP会员价", "right", 0, true);
    c("c_lowPrice", "最低限价", "right", 0, true);
    c("E", "状态", "center", 50);
    c("c_isDisable", "起用", "center", 50, true);
    c("c_Fre", "使用次数", "right", 50);
    c("c_ID", "", "center", 80, true);
    c("c_PID", "", "center", 80, true);
    // An object here is also the sign that the layout exists: Query builds it when cmmCol_H is not
    // one yet.
    cmmCol_H = Json{{"ColH", cols}};
    dataCol_H = cmmCol_H;
    ClearGridB(ASG_Tp, dataCol_H, dataCol_H_Idx, 2);
    ASG_Tp->SetColWidth(1, 0);
    ASG_Tp->SetColHidden(1, true);
    // Hidden columns still hold their values, and other methods depend on that: UpdateCount reads
    // c_ID, the row actions read c_PID and PriceSelection reads the prices. Hide such a column,
    // but do not remove it.
    for (const char* f : {"c_wPrice", "c_vipPrice", "c_lowPrice", "c_isDisable", "c_ID", "c_PID"})
        ASG_Tp->SetColHidden(col(f), true);
    if (!prices)
        ASG_Tp->SetColHidden(col("c_Price"), true);
}

// The same text goes to the cache reader, the list call and the export call, so the three work
// from one set of conditions. Special characters are dropped from the typed search text only, and
// the check box is sent as the text "1" or "0".
QString TFFCmmdtLists::FilterText() const {
    Json f = Json::object();
    f["FndNm"] = S(DropSpecialChars(AEDT_MC->text().trimmed()));
    f["CmmType"] = S(TreeComboSelText(cbb_Type, kAll, false));
    f["TagType"] = S(ACB_Tag->currentText());
    f["Brand"] = S(ACB_Brand->currentText());
    f["isEnabled"] = ACHK_Chk()->isChecked() ? "1" : "0";
    return Q(wire::DumpCompact(f));
}

bool TFFCmmdtLists::Query() {
    if (!cmmCol_H.is_object())
        BuildLayout();
    // Kept even when loading fails. ExportTo uses this stored filter, so text typed afterwards
    // without a new query does not change what is exported.
    qSWhere = FilterText();
    return LoadRows(qSWhere);
}

// A false from the cache route leaves the grid as it was, so the service call can follow without
// any cleaning up.
bool TFFCmmdtLists::LoadRows(const QString& filter) {
    if (FillFromCache(filter))
        return true;
    std::string r;
    if (!CallService("Cmmdt_model/GetCmmdrTtlData", S(filter), r, true, true))
        return false;
    return FillGrid(r);
}

bool TFFCmmdtLists::FillGrid(const std::string& answer) {
    const wire::ParseResult p = wire::ParseLenient(answer);
    if (!p.ok || !p.value.is_array())
        return false;
    return FillRows(p.value);
}

namespace {

// Codes and flags keep their text: "0012" is not a number.
bool KeepsText(std::string_view key) {
    return key == "c_Code" || key == "c_ID" || key == "c_PID" || key == "c_isDisable" ||
           key == "c_Label";
}

// Lists are stored with a comma at each end (",a,b,"); one is dropped from each.
std::string_view TrimOneComma(std::string_view v) {
    // The value is tested for empty again before the second cut because a lone "," is used up by
    // the first. Only one comma goes from each end: ",,a," becomes ",a".
    if (!v.empty() && v.back() == ',')
        v.remove_suffix(1);
    if (!v.empty() && v.front() == ',')
        v.remove_prefix(1);
    return v;
}

} // namespace

// The rows of one fill: the fields asked for (the columns', then the four a row is judged by)
// and the grid rows built from the values of each answer row.
struct TFFCmmdtLists::Fill {
    // Offsets of the four extra values behind the column values. They must follow the order in
    // which NewFill appends c_isPrp, c_isDisable, c_PID and c_ID: with 30 columns, c_PID is value
    // 32.
    enum { kPrp, kDisable, kPid, kId };
    std::vector<std::string> fields;
    // One flag per column, without entries for the four extra fields; set where the text must go
    // into the cell unformatted.
    std::vector<char> keep;
    int cols = 0, cPrVal = -1;
    QString links;
    std::shared_ptr<platform::GridRows> grid;
    // Numbers of the disabled rows counted from 1, as in the first column, not grid rows. Show
    // converts them.
    std::vector<int> disabled;
    int n = 0;

    // Expects one value for each entry of fields, in the same order. A row is taken when its c_PID
    // is empty, "0" or its own c_ID; a row pointing to another one is left out. So c_ID 7 with
    // c_PID 7 is shown, and c_ID 8 with c_PID 7 is not. Cells are appended without a column
    // number, therefore each branch of the loop must add exactly one cell or all later cells would
    // shift.
    void Add(const std::vector<std::string_view>& v) {
        const std::string_view pid = v[size_t(cols + kPid)];
        if (!pid.empty() && pid != "0" && pid != v[size_t(cols + kId)])
            return;
        // Counted after the check above, so the row numbers run on without gaps where rows were
        // left out.
        ++n;
        const bool prp = v[size_t(cols + kPrp)] == "1";
        for (int c = 0; c < cols; ++c) {
            if (c == 0) {
                char number[16];
                // 16 characters hold any 32-bit int with its sign and the closing zero, so the
                // returned length is the full length of the text.
                const int len = std::snprintf(number, sizeof number, "%d", n);
                grid->Add(QLatin1StringView(number, len));
            } else if (c == 3)
                grid->AddRepeated(links);
            else if (c == cPrVal && prp)
                grid->Add(QStringLiteral("多属性"));
            else if (fields[size_t(c)].empty())
                grid->Add(QStringView());
            else if (keep[size_t(c)])
                grid->AddUtf8(QByteArrayView(v[size_t(c)].data(), qsizetype(v[size_t(c)].size())));
            else
                core::AddFormattedCell(*grid, TrimOneComma(v[size_t(c)]));
        }
        if (v[size_t(cols + kDisable)] == "1")
            disabled.push_back(n);
    }
};

namespace {

// Rows of text values copied out of a statement, a few thousand at a time, for a thread that
// reads them in order.
struct RowBatch {
    // The values of all rows stand one after another in a single buffer, which spares one
    // allocation per value.
    std::string bytes;
    std::vector<std::uint32_t> ends; // where each value ends in bytes
    int width = 0, rows = 0;
    // A value begins where the one before it ends. With width 3, row 1 starts at index 3 and so at
    // byte ends[2]; the very first value starts at 0. The views point into bytes and are valid
    // only as long as the batch lives, and out is reused from row to row.
    const std::vector<std::string_view>& Row(int r, std::vector<std::string_view>& out) const {
        out.resize(size_t(width));
        std::size_t i = size_t(r) * size_t(width);
        std::uint32_t begin = i ? ends[i - 1] : 0;
        for (int c = 0; c < width; ++c, ++i) {
            out[size_t(c)] = std::string_view(bytes).substr(begin, ends[i] - begin);
            begin = ends[i];
        }
        return out;
    }
};

// A bounded queue for one writing and one reading thread. The writer calls Put for each row and
// Close at the end; the reader calls Take until it gets none. open_ belongs to the writer alone
// and needs no lock, while full_ and closed_ are touched only under m_.
class RowBatchPipe {
public:
    // Copies the values, since the views are not kept beyond the call. The first row sets the
    // width of the batch, and the following rows must have as many values or Row would cut at the
    // wrong places.
    void Put(const std::vector<std::string_view>& v) {
        if (!open_) {
            open_ = std::make_unique<RowBatch>();
            open_->width = int(v.size());
            open_->ends.reserve(kRows * v.size());
        }
        for (const std::string_view value : v) {
            open_->bytes.append(value);
            open_->ends.push_back(std::uint32_t(open_->bytes.size()));
        }
        if (++open_->rows == kRows)
            Hand();
    }
    // The partly filled batch is handed over before closed_ is set, otherwise the reader could
    // stop without it. Hand takes m_ itself, so the lock here must come after it: a std::mutex
    // cannot be locked twice by one thread. Hand may also wait for room, so the reader must still
    // be taking batches.
    void Close() {
        Hand();
        std::lock_guard lock(m_);
        closed_ = true;
        cv_.notify_all();
    }
    // The next batch, or none once closed and all are taken.
    std::unique_ptr<RowBatch> Take() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !full_.empty() || closed_; });
        // Empty after the wait can only mean closed. Batches still queued at closing are handed
        // out first.
        if (full_.empty())
            return nullptr;
        auto b = std::move(full_.front());
        full_.pop_front();
        // Wakes a writer waiting in Hand for room in the queue.
        cv_.notify_all();
        return b;
    }

private:
    // Up to 8 batches wait in the queue while one more is open and one is being read, so at most
    // 10 x 2048 = 20480 rows exist as copies at a time.
    static constexpr std::size_t kRows = 2048, kAhead = 8;
    // Moving open_ away leaves it null, so the next Put starts a new batch. When the row count is
    // an exact multiple of kRows nothing is open at Close, and no empty batch is queued.
    void Hand() {
        if (!open_)
            return;
        // A few batches ahead at most, so the copies stay small beside the rows built.
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return full_.size() < kAhead; });
        full_.push_back(std::move(open_));
        cv_.notify_all();
    }
    std::unique_ptr<RowBatch> open_;
    std::deque<std::unique_ptr<RowBatch>> full_;
    std::mutex m_;
    std::condition_variable cv_;
    bool closed_ = false;
};

} // namespace

// Collects everything the row building needs from the grid and the layout, so that Fill::Add can
// run on another thread without touching a widget.
std::unique_ptr<TFFCmmdtLists::Fill> TFFCmmdtLists::NewFill() {
    auto f = std::make_unique<Fill>();
    f->cols = ASG_Tp->ColCount();
    const Json heads =
        cmmCol_H.is_object() && cmmCol_H.contains("ColH") && cmmCol_H["ColH"].is_array()
            ? cmmCol_H["ColH"]
            : Json::array();
    for (int c = 0; c < f->cols; ++c) {
        // A column without a definition gets an empty field name; it is not looked up in the
        // answer and its cells stay blank.
        f->fields.push_back(c < int(heads.size()) ? JField(heads[size_t(c)], "field").toStdString()
                                                  : std::string());
        f->keep.push_back(KeepsText(f->fields.back()));
    }
    for (const char* k : {"c_isPrp", "c_isDisable", "c_PID", "c_ID"})
        f->fields.push_back(k);
    f->cPrVal = col("c_PrVal");
    // Built once because the links are the same in each row; which row was clicked comes with the
    // anchor signal.
    f->links = SetPAlg(GetHtmlBtn(htEdit) + QLatin1Char(' ') + GetHtmlBtn(htCopy) +
                           QLatin1Char(' ') + GetHtmlBtn(htDel),
                       {});
    f->grid = std::make_shared<platform::GridRows>(f->cols);
    return f;
}

// The service route into Fill. An empty array is a valid answer and shows an empty list; entries
// that are not objects are skipped.
bool TFFCmmdtLists::FillRows(const Json& rows) {
    if (!rows.is_array())
        return false;
    auto fill = NewFill();
    std::vector<std::string> texts(fill->fields.size());
    std::vector<std::string_view> values(fill->fields.size());
    for (const Json& r : rows) {
        if (!r.is_object())
            continue;
        // texts owns the strings and values only points at them, so each view is set again after
        // its text has changed. A field the row lacks becomes an empty text.
        for (size_t i = 0; i < texts.size(); ++i) {
            const auto it = fill->fields[i].empty() ? r.end() : r.find(fill->fields[i]);
            texts[i] = it == r.end() ? std::string() : wire::ValueText(*it);
            values[i] = texts[i];
        }
        fill->Add(values);
    }
    Show(*fill);
    return true;
}

// The grid is not touched until the reading has succeeded; on failure the half-built Fill is
// simply dropped. fill and read are locals used by reference on the worker, so this relies on
// RunOffUiThread returning only after the work has ended.
bool TFFCmmdtLists::FillFromCache(const QString& filter) {
    if (!LocalAnswersFromCache())
        return false;
    auto fill = NewFill();
    bool read = false;
    // The rows are read and built on a worker while the window keeps painting: the store's rows
    // are read on it while another thread builds the grid rows from them, batch by batch.
    const std::string text = S(filter);
    RunOffUiThread(
        [&] {
            // The order of these declarations matters: locals are destroyed in reverse, so joined
            // ends the builder while the pipe and the thread object still exist.
            RowBatchPipe pipe;
            std::thread builder([&] {
                std::vector<std::string_view> v;
                // Only the builder writes to fill until it is joined, which is why Fill needs no
                // lock.
                while (const auto batch = pipe.Take())
                    for (int r = 0; r < batch->rows; ++r)
                        fill->Add(batch->Row(r, v));
            });
            // Ended and joined however the reading ends (it may throw).
            struct Joined {
                RowBatchPipe& pipe;
                std::thread& builder;
                ~Joined() {
                    // Closing has to come before joining: the builder leaves its loop only when
                    // Take returns none, and join would otherwise wait forever.
                    pipe.Close();
                    builder.join();
                }
            } joined{pipe, builder};
            read = ReadCommodityListRows(
                text, fill->fields,
                [&pipe](const std::vector<std::string_view>& v) { pipe.Put(v); });
        },
        true);
    if (!read)
        return false;
    Show(*fill);
    return true;
}

// Installs a finished Fill. The rows go in first and the check boxes, hints and colours after
// them, because those are set by grid row.
void TFFCmmdtLists::Show(const Fill& fill) {
    ASG_Tp->BeginUpdate();
    RecoveryGrid(ASG_Tp);
    // The empty-list notice merged the first row; the rows shown now are not merged.
    ASG_Tp->SplitAllCells();
    // Ticks, colours and hints are set on grid rows, not on commodities; those of the former list
    // would otherwise mark whatever now stands in the same row.
    ASG_Tp->UnhideAllRows();
    ASG_Tp->RemoveAllCheckBoxes();
    ASG_Tp->ClearRowColors();
    ASG_Tp->RemoveAllHints();
    const int cCode = col("c_Code"), cState = col("E");
    const int n = fill.n;
    // An empty result still keeps one blank data row. It gets no check box, and UpdateCount
    // recognises it by its empty c_ID.
    ASG_Tp->SetRowCount(ASG_Tp->FixedRows() + std::max(1, n));
    ASG_Tp->SetDataRows(fill.grid);
    const int first = ASG_Tp->FirstDataRow();
    for (int i = 0; i < n; ++i)
        ASG_Tp->AddCheckBox(2, first + i, false);
    for (int d : fill.disabled) {
        // The numbers start at 1: with the first data row at 2, disabled number 3 is grid row 4.
        const int row = first + d - 1;
        ASG_Tp->SetHint(cCode, row, QStringLiteral("被禁用商品！"));
        ASG_Tp->SetCell(cState, row, QStringLiteral("<P align=\"center\"><IMG src=\"lock\"></P>"));
        ASG_Tp->SetRowColor(row, QColor(), QColor(Qt::red));
    }
    ASG_Tp->EndUpdate();
    SetGridPageAll(1, 1);
    UpdateCount();
}

// An empty c_ID in the first data row means the blank row of an empty result, so the count is 0.
// Otherwise it is the span of the data rows: rows 2 to 11 give 10. The second line appears only
// while something is ticked.
void TFFCmmdtLists::UpdateCount() {
    const int first = ASG_Tp->FirstDataRow();
    const bool empty = ASG_Tp->Cell(col("c_ID"), first).isEmpty();
    const int n = empty ? 0 : ASG_Tp->LastDataRow() - first + 1;
    const int m = int(TickedIds().size());
    QString t =
        QStringLiteral("<P align=\"center\">找到<font color=\"#0000FF\">%1</font>款商品").arg(n);
    if (m > 0)
        t += QStringLiteral("<br>其中选择了<font color=\"#0000FF\">%1</font>款商品").arg(m);
    AHL_1->setText(t + QStringLiteral("</P>"));
}

// The blank row of an empty result has no check box, hence the test before the state is read. Rows
// without a c_PID are passed over, so the result can be shorter than the number of ticks.
QStringList TFFCmmdtLists::TickedIds() const {
    QStringList ids;
    const int c = ASG_Tp->FieldCol(QStringLiteral("c_PID"));
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r)
        if (ASG_Tp->HasCheckBox(2, r) && ASG_Tp->CheckBoxState(2, r)) {
            const QString id = ASG_Tp->Cell(c, r);
            if (!id.isEmpty())
                ids << id;
        }
    return ids;
}

// cz is both the choice of the question and the code sent to the service: "sc" deletes, "jy"
// disables, and anything else is asked about as enabling. Returns false without a call when
// nothing is ticked or the user declines.
bool TFFCmmdtLists::SetState(const QString& cz) {
    const QStringList ids = TickedIds();
    if (ids.isEmpty()) {
        ShowInfoMess(this, QStringLiteral("请至少选择一行数据吧！"));
        return false;
    }
    const QString ask = cz == QLatin1String("sc") ? QStringLiteral("确定要删除这些商品吗？")
                        : cz == QLatin1String("jy") ? QStringLiteral("确定要禁用这些商品吗？")
                                                    : QStringLiteral("确定要启用这些商品吗?");
    if (!ShowAskMess(this, ask))
        return false;
    Json body{{"idlist", S(ids.join(QLatin1Char(',')))}, {"cz", S(cz)}};
    std::string r;
    if (!CallService("Cmmdt_model/SetcmmdtStata", wire::DumpCompact(body), r, true, true))
        return false;
    // Synced before the query, as the rows may be read from the cache.
    SyncTables(QStringLiteral("1002"));
    Query();
    return true;
}

// Uses the same service operation as SetState with a single id, regardless of which rows are
// ticked. The row is made current before the question so the user sees which one is meant.
bool TFFCmmdtLists::DeleteRow(int row) {
    const QString pid = ASG_Tp->Cell(col("c_PID"), row);
    if (pid.isEmpty())
        return false;
    ASG_Tp->SetCurrentRow(row);
    if (!ShowAskMess(this, QStringLiteral("确定要删除商品\"") + ASG_Tp->Cell(col("c_Name"), row) +
                               QStringLiteral("\"吗？")))
        return false;
    Json body{{"idlist", S(pid)}, {"cz", "sc"}};
    std::string r;
    if (!CallService("Cmmdt_model/SetcmmdtStata", wire::DumpCompact(body), r, true, true))
        return false;
    SyncTables(QStringLiteral("1002"));
    Query();
    return true;
}

// type is the href of the clicked link, passed on unchanged: "edt" to edit the commodity, "cp" to
// start a new one from its data. The blank row of an empty list has no c_PID and opens nothing.
void TFFCmmdtLists::OpenEditor(int row, const QString& type) {
    const QString pid = ASG_Tp->Cell(col("c_PID"), row);
    ASG_Tp->SetCurrentRow(row);
    if (pid.isEmpty())
        return;
    Json p{{"ID", S(pid)}, {"type", S(type)}};
    SessionHost().OpenMenuItem(mtCmmdtEdit, Q(wire::DumpCompact(p)));
}

void TFFCmmdtLists::QuickView(int row) {
    if (!ASG_Tp->IsDataRow(row))
        return;
    ASG_Tp->SetCurrentRow(row);
    const QString pid = ASG_Tp->Cell(col("c_PID"), row);
    // Fill::Add also accepts rows whose c_PID is "0", so that value is ruled out here along with
    // the empty one.
    if (!pid.isEmpty() && pid != QLatin1String("0"))
        BrowseCmmdtInfo(pid);
}

// Clicks outside the data rows and unknown hrefs are ignored.
void TFFCmmdtLists::AnchorClick(int row, const QString& href) {
    if (!ASG_Tp->IsDataRow(row))
        return;
    if (href == QLatin1String("edt") || href == QLatin1String("cp"))
        OpenEditor(row, href);
    else if (href == QLatin1String("del"))
        DeleteRow(row);
}

bool TFFCmmdtLists::BatchPrice() {
    const QStringList items = PriceSelection();
    if (items.isEmpty()) {
        ShowInfoMess(this, QStringLiteral("请至少选择一行数据吧！"));
        return false;
    }
    // The objects are joined by commas without surrounding brackets. Their number is passed
    // separately, because each object contains commas of its own.
    if (!ShowCommdtPriceDlg(this, items.join(QLatin1Char(',')), int(items.size())))
        return false;
    Query();
    return true;
}

// Reads the prices from the grid cells, including hidden ones. If one of the four columns is
// absent the result is empty, which BatchPrice treats like an empty selection.
QStringList TFFCmmdtLists::PriceSelection() const {
    const int cId = col("c_PID");
    const int cp[4] = {col("c_Price"), col("c_wPrice"), col("c_vipPrice"), col("c_lowPrice")};
    QStringList items;
    for (int c : cp)
        if (c < 0)
            return items;
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        if (!ASG_Tp->HasCheckBox(2, r) || !ASG_Tp->CheckBoxState(2, r))
            continue;
        // Quoted values: an empty price cell would otherwise leave "c_wPrice:," and make the
        // whole selection unreadable.
        Json o{{"ID", ASG_Tp->Cell(cId, r).toStdString()}};
        // Same order as cp above: entry i names the value read from column cp[i].
        static const char* keys[4] = {"c_Price", "c_wPrice", "c_vipPrice", "c_lowPrice"};
        for (int i = 0; i < 4; ++i)
            o[keys[i]] = ASG_Tp->Cell(cp[i], r).toStdString();
        items << QString::fromStdString(wire::DumpCompact(o));
    }
    return items;
}

// Returns false and leaves the list alone when the wizard does not report success.
bool TFFCmmdtLists::ImportCommodities() {
    // The layout of the wizard's result grid.
    Json cols = Json::array();
    AddColumnDefA(&cols, QStringLiteral("c_Code"), QStringLiteral("编码"), ColAlign::Left, 0, 80);
    AddColumnDefA(&cols, QStringLiteral("c_Name"), QStringLiteral("商品名称"), ColAlign::Left, 1,
                  200);
    AddColumnDefA(&cols, QStringLiteral("c_spec"), QStringLiteral("规格/型号"), ColAlign::Left, 2,
                  100);
    AddColumnDefA(&cols, QStringLiteral("c_Units"), QStringLiteral("计量单位"), ColAlign::Left, 3,
                  100);
    AddColumnDefA(&cols, QStringLiteral("c_Note"), QStringLiteral("备注"), ColAlign::Left, 4, 100);
    if (!ShowBaseStepDlg(this, cols))
        return false;
    Query();
    return true;
}

bool TFFCmmdtLists::ExportTo(const QString& path) {
    if (QFile::exists(path)) {
        if (!ShowAskMess(this, QStringLiteral("文件已经存在，是否覆盖该文件？")))
            return false;
        if (!QFile::remove(path)) {
            ShowInfoMess(this, QStringLiteral("该文件正在被使用，不能覆盖！"));
            return false;
        }
    }
    // Empty only before the first query, since FilterText always yields at least the text of an
    // object. From then on the filter of the last query decides what is exported.
    if (qSWhere.isEmpty())
        qSWhere = FilterText();
    std::string r;
    if (!CallService("Cmmdt_model/readcmmdtList", S(qSWhere), r, true, true))
        return false;
    const Json rows = ParseReply(r);
    QString error;
    // An answer that is not an array is written as an empty list.
    if (!WriteCommodityWorkbook(path, rows.is_array() ? rows : Json::array(), &error)) {
        ShowInfoMess(this, error);
        return false;
    }
    ShowInfoMess(this, QStringLiteral("商品信息导出成功！"));
    return true;
}

// The proposed name carries the current time down to the second, so repeated exports normally get
// different names.
void TFFCmmdtLists::ExportAll() {
    const QString name = QStringLiteral("商品信息_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss")) +
                         QStringLiteral(".xlsx");
    // The dialog asks about an existing file itself; ExportTo asks again only when it must.
    const QString path = QFileDialog::getSaveFileName(
        this, QString(), name, QStringLiteral("商品信息表格(Excel) (*.xlsx)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        ExportTo(path);
}

} // namespace masterdata
