/*
 * Runs a stock report from a description: it builds the filter bar, turns the filters into a JSON
 * query, reads the answering rows into a grid and shows them with sums and print headings.
 * QueryReport takes a Plan of the columns on the UI thread, a reader fills a Fill from the reply
 * away from it, and ShowFill puts the Fill on screen. Long row arrays are cut by RowArraySplitter
 * and read by PieceReaders on several threads, then joined in order. The readers use only the Plan
 * and their own Fill, never the widgets, so the Plan must be made before reading starts and
 * outlive it.
 */
#include "TFFReport.h"
#include "RowArraySplitter.h"

#include <core/dialogs/TFProgress.h>
#include <core/gateway/UDataServer.h>
#include <core/gateway/UServiceOps.h>
#include <core/util/GridCellText.h>
#include <core/util/UColumnDef.h>
#include <core/util/UControlFun.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>

#include <core/util/SessionHost.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QThreadPool>
#include <QToolButton>
#include <charconv>
#include <cstdio>
#include <unordered_map>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <tuple>

namespace workspace {

namespace {

QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

std::string S(const QString& s) {
    return s.toStdString();
}

// Both the main Return key and the Enter key of the number pad count.
bool IsEnter(QEvent* ev) {
    if (ev->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<QKeyEvent*>(ev)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

} // namespace

// Each piece between semicolons is "title[field] width align h". "数量[Qty] 80 R h" gives title 数量,
// field Qty, width 80, right-aligned and hidden; with only a title the width is 0, the alignment L
// and the field empty.
std::vector<ReportColumn> ReportColumns(const QString& layout) {
    std::vector<ReportColumn> out;
    for (const QString& piece : layout.split(';', Qt::SkipEmptyParts)) {
        const QStringList p = piece.trimmed().split(' ', Qt::SkipEmptyParts);
        ReportColumn c;
        QString title = p.value(0);
        const int b = title.indexOf('[');
        // A bracket at the very start is kept as part of the title, so a column always has some
        // title text before its field.
        if (b > 0) {
            c.field = title.mid(b + 1).chopped(1);
            title = title.left(b);
        }
        c.title = title;
        c.width = p.value(1).toInt();
        c.align = p.value(2, QStringLiteral("L")).at(0);
        c.hidden = p.value(3) == QLatin1String("h");
        out.push_back(c);
    }
    return out;
}

// What a fill needs to know of the screen, taken on the UI thread before the rows are read.
struct TFFReport::Plan {
    int cols = 0;
    std::unordered_map<std::string, int> colOf; // upper-cased field -> column
    // Stays -1 when the layout has no such column; the cell loop then never meets it and no name
    // is joined with its property.
    int nameCol = -1;
    std::string returnKey, returnCode;
    std::vector<int> sumCols;
    std::vector<std::pair<int, int>> subtotalCols; // (summed column, key column)
    bool extras = false; // links, minus signs or fillRow: the rows are kept as JSON too
};

// The rows of one fill, built off the UI thread.
struct TFFReport::Fill {
    std::shared_ptr<platform::GridRows> grid;
    // Also the number of the last row built. In a part read on its own it starts at the count of
    // rows before that part, so the numbering carries on.
    int n = 0;
    std::vector<int> red; // data rows (from 0) drawn red
    std::vector<std::pair<int, double>> sums;
    wire::ReplyFacts facts; // of a reply read as a stream
    Json rows;              // the row objects, when the plan has extras
};

namespace {

constexpr const char* kNameKey = "商品名称";
constexpr const char* kPropKey = "属性";

// Builds grid rows from the row objects of a report while a parser reads them: an array of
// rows, or a reply whose val is one (rowDepth 3). Each key is matched to its column once.
class ReportRowSax : public nlohmann::json_sax<Json> {
public:
    // One slot per grid column, reused for every row. The plan and the fill are held by reference
    // and must outlive the parse.
    ReportRowSax(const TFFReport::Plan& plan, TFFReport::Fill& fill, int rowDepth)
        : plan_(plan), fill_(fill), rowDepth_(rowDepth), slots_(size_t(plan.cols)),
          set_(size_t(plan.cols), 0) {}

    std::string valText; // a reply's val when it is a text rather than rows
    bool topIsArray = false;

    bool null() override { return scalar(std::string_view(), false); }
    bool boolean(bool v) override { return scalar(v ? "true" : "false", false); }
    // to_chars writes no terminating zero, so the length comes from its end pointer; 24 characters
    // hold any 64-bit value with its sign. The flag for exactly 1 is kept for c_isPrp.
    bool number_integer(number_integer_t v) override {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return scalar(std::string_view(buf, size_t(r.ptr - buf)), v == 1);
    }
    bool number_unsigned(number_unsigned_t v) override {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return scalar(std::string_view(buf, size_t(r.ptr - buf)), v == 1);
    }
    // Passes on the digits as they stood in the text, not a text rebuilt from the double, which
    // could differ in its last places.
    bool number_float(number_float_t, const string_t& raw) override { return scalar(raw, false); }
    bool string(string_t& v) override { return scalar(v, false, true); }
    bool binary(binary_t&) override { return scalar(std::string_view(), false); }
    bool start_object(std::size_t) override {
        ++depth_;
        // The depth is raised before the test. In an array of rows the array is depth 1 and a row
        // 2; in a reply the object is 1, the val array 2 and a row 3, hence the two values of
        // rowDepth_.
        if (depth_ == rowDepth_ && inRows())
            startRow();
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 1 && rowDepth_ == 3)
            topKey_ = k;
        // Keys of objects nested inside a row lie deeper and are passed over, so they cannot fill
        // a column of the row.
        if (depth_ == rowDepth_ && inRow_)
            rowKey(k);
        return true;
    }
    bool end_object() override {
        if (depth_ == rowDepth_ && inRow_)
            endRow();
        // Lowered only after the test, mirroring start_object; otherwise the end of a row would
        // not be recognised.
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        topIsArray = topIsArray || depth_ == 1;
        // In a reply only the array under "val" holds rows; an array under another top-level key
        // leaves rowsOpen_ false and its contents are ignored.
        if (depth_ == rowDepth_ - 1 && (rowDepth_ == 2 || topKey_ == "val"))
            rowsOpen_ = true;
        return true;
    }
    bool end_array() override {
        if (depth_ == rowDepth_ - 1)
            rowsOpen_ = false;
        --depth_;
        return true;
    }
    // Returning false makes sax_parse report failure by its result instead of an exception, so
    // callers can try the lenient reader.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool inRows() const { return rowsOpen_ && depth_ == rowDepth_; }

    // Sorts a value by its depth: a member of the reply itself, an element of the rows array that
    // is no object, or a field of the current row. Anything else is skipped.
    bool scalar(std::string_view v, bool isOne, bool isText = false) {
        // A state sent as the number 1 or as the text "1" gives 1, and a text without a number
        // gives 0. A val is kept here only when it is a text, to be read as rows later.
        if (depth_ == 1 && rowDepth_ == 3) {
            // The reply's own members.
            if (topKey_ == "state")
                fill_.facts.state = std::atoi(std::string(v).c_str());
            else if (topKey_ == "mess")
                fill_.facts.mess.assign(v);
            else if (topKey_ == "MESSTip") {
                fill_.facts.hasMessTip = true;
                fill_.facts.messTipText.assign(v);
            } else if (topKey_ == "val" && isText)
                valText.assign(v);
            return true;
        }
        if (depth_ == rowDepth_ - 1 && rowsOpen_) {
            // Not a row object: the row keeps only its number.
            startRow();
            endRow();
            return true;
        }
        // A field whose value is an object or array sets no slot, so its cell stays empty.
        if (depth_ != rowDepth_ || !inRow_)
            return true;
        if (col_ >= 0) {
            // When a row repeats a key the last value wins. The slot's buffer is reused from row
            // to row, which saves an allocation per cell.
            slots_[size_t(col_)].assign(v);
            // 2 marks a value sent as text and 1 any other; endRow needs the difference to keep
            // the digits of a number sent as text.
            set_[size_t(col_)] = isText ? 2 : 1;
        }
        // Runs besides the column store, not instead of it: a key can fill its own column and also
        // take part in the name, the c_isPrp mark or the red colour.
        switch (special_) {
        case kName:
            name_.assign(v);
            break;
        case kProp:
            prop_.assign(v);
            break;
        case kPrp:
            prp_ = isOne && !isText;
            break;
        case kReturn:
            // Compared as text, so a code of 3 matches both the number 3 and the text "3".
            red_ = v == plan_.returnCode;
            break;
        case kNone:
            break;
        }
        return true;
    }

    void startRow() {
        inRow_ = true;
        // The slots keep the values of the row before; only these marks tell which belong to the
        // current row, so they must be cleared at each start.
        std::fill(set_.begin(), set_.end(), 0);
        name_.clear();
        prop_.clear();
        prp_ = red_ = false;
        col_ = -1;
        special_ = kNone;
    }

    void rowKey(const std::string& k) {
        // Every row repeats the same keys: each is matched to its column and kind once.
        auto it = keyCol_.find(k);
        if (it == keyCol_.end()) {
            // Columns are found without regard to case, while the special kinds need the exact
            // key. The result is kept even for a key without a column, so unknown keys are also
            // looked up only once.
            const auto c = plan_.colOf.find(QString::fromStdString(k).toUpper().toStdString());
            const int col = c == plan_.colOf.end() ? -1 : c->second;
            const Special kind = k == kNameKey                                      ? kName
                                 : k == kPropKey                                    ? kProp
                                 : k == "c_isPrp"                                   ? kPrp
                                 : !plan_.returnKey.empty() && k == plan_.returnKey ? kReturn
                                                                                    : kNone;
            it = keyCol_.emplace(k, std::pair{col < plan_.cols ? col : -1, kind}).first;
        }
        col_ = it->second.first;
        special_ = it->second.second;
    }

    void endRow() {
        inRow_ = false;
        platform::GridRows& g = *fill_.grid;
        // Counts on from where the fill began: a piece with 100 rows before it numbers its first
        // row 101.
        const int n = ++fill_.n;
        char number[16];
        g.Add(QLatin1StringView(number, std::snprintf(number, sizeof number, "%d", n)));
        // Starts at 1 because column 0 holds the row number. Exactly cols cells must be added for
        // each row, in column order, so an unset column still adds an empty one.
        for (int c = 1; c < plan_.cols; ++c) {
            // A row marked by c_isPrp with the number 1 shows name and property together: "杯子"
            // with "红" becomes "杯子[红]". Without the mark the name column is treated like the
            // others.
            if (c == plan_.nameCol && prp_)
                g.AddUtf8(QByteArrayView(name_ + "[" + prop_ + "]"));
            else if (set_[size_t(c)] == 2 &&
                     core::IsNumberText(std::string_view(slots_[size_t(c)])))
                // A number sent as text keeps its digits (ASCII).
                g.Add(QLatin1StringView(slots_[size_t(c)].data(),
                                        qsizetype(slots_[size_t(c)].size())));
            else if (set_[size_t(c)])
                core::AddFormattedCell(g, slots_[size_t(c)]);
            else
                g.Add(QStringView());
        }
        // Stored from 0, so row number 5 is kept as 4; ShowFill adds the grid's first data row.
        if (red_)
            fill_.red.push_back(n - 1);
    }

    enum Special { kNone, kName, kProp, kPrp, kReturn };
    const TFFReport::Plan& plan_;
    TFFReport::Fill& fill_;
    const int rowDepth_;
    int depth_ = 0;
    bool rowsOpen_ = false;
    bool inRow_ = false;
    std::string topKey_;
    std::unordered_map<std::string, std::pair<int, Special>> keyCol_;
    std::vector<std::string> slots_;
    std::vector<char> set_;
    int col_ = -1;
    Special special_ = kNone;
    std::string name_, prop_;
    bool prp_ = false, red_ = false;
};

// The size of a piece of rows read on a thread of its own.
constexpr std::size_t kPieceBytes = 256 << 10;

// Threads of their own, so that a reader on a thread of another pool never waits for itself.
Q_GLOBAL_STATIC(QThreadPool, g_piecePool)
std::atomic<std::uint64_t> g_rowsReadInPieces{0};

// Reads the pieces of a rows array on the pool's threads, each into a grid part of its own
// numbered from its first row, and joins the parts in order: the same rows as one reader of the
// whole array.
class PieceReaders {
public:
    // At most twice as many pieces as threads are under way: one for each thread and one waiting
    // behind it. That bounds the memory held by unread text.
    explicit PieceReaders(const TFFReport::Plan& plan)
        : plan_(plan), limit_(2 * std::max(1, g_piecePool->maxThreadCount())) {}
    // The tasks on the pool use this object and the plan, so it may not go away before the last of
    // them is done, even when the caller gives up early.
    ~PieceReaders() { WaitAll(); }
    PieceReaders(const PieceReaders&) = delete;
    PieceReaders& operator=(const PieceReaders&) = delete;

    // False once a piece was found not to be a JSON array (the rest need not be read then).
    // `here`: read on this thread, for a piece no other would be read beside.
    bool Add(std::string&& text, int firstRow, bool here) {
        // Shared between parts_ and the task, so the part keeps its place in memory when parts_
        // grows.
        auto part = std::make_shared<Part>();
        part->text = std::move(text);
        part->fill.grid = std::make_shared<platform::GridRows>(plan_.cols);
        part->fill.n = firstRow;
        // Added in the order of the array, whatever order the threads finish in; Join depends on
        // it. Only the feeding thread touches parts_, so it needs no lock.
        parts_.push_back(part);
        if (here) {
            Read(*part);
            return !failed_;
        }
        {
            // A stream's pieces come as fast as the bytes: keep a bounded number waiting.
            std::unique_lock lock(m_);
            // Blocks the feeding thread until a reader finishes, which in turn slows the taking of
            // bytes from the stream.
            done_.wait(lock, [&] { return running_ < limit_; });
            ++running_;
        }
        g_piecePool->start([this, part] {
            Read(*part);
            // The notification is sent with the lock still held: a waiting destructor can then
            // only go on after this task has finished with done_.
            std::lock_guard lock(m_);
            --running_;
            done_.notify_all();
        });
        // True only says that no failure is known yet; a piece still being read may fail later,
        // and Join gives the final answer.
        return !failed_;
    }

    bool Empty() const { return parts_.empty(); }

    // The parts after the rows fill holds; false when a piece was not a JSON array.
    bool Join(TFFReport::Fill& fill) {
        // Nothing may be joined while a reader runs, since the parts' grids and failed_ are final
        // only afterwards.
        WaitAll();
        if (failed_)
            return false;
        // The totals are taken first so that the joined grid is reserved once instead of growing
        // with each part.
        qsizetype chars = fill.grid->CharCount();
        int rows = fill.grid->RowCount();
        for (const auto& part : parts_) {
            chars += part->fill.grid->CharCount();
            rows += part->fill.grid->RowCount();
        }
        std::uint64_t joined = 0;
        for (const auto& part : parts_) {
            // The rows built must equal the rows numbered: a part that began at 100 and ended at
            // 180 must hold 80 while 100 rows are joined. This catches the splitter and the reader
            // counting differently.
            if (part->fill.grid->RowCount() != part->fill.n - fill.n)
                return false;
            if (fill.grid->RowCount() == 0) {
                // The first rows are taken over rather than copied.
                fill.grid = part->fill.grid;
                fill.grid->Reserve(rows, chars);
            } else {
                fill.grid->Append(*part->fill.grid);
            }
            // Drops each part as soon as it is joined, so the copies do not all stay in memory
            // together with the whole.
            part->fill.grid.reset();
            fill.red.insert(fill.red.end(), part->fill.red.begin(), part->fill.red.end());
            joined += std::uint64_t(part->fill.n - fill.n);
            fill.n = part->fill.n;
        }
        g_rowsReadInPieces += joined;
        return true;
    }

private:
    struct Part {
        std::string text;
        TFFReport::Fill fill;
    };
    void Read(Part& part) {
        ReportRowSax sax(plan_, part.fill, 2);
        // Each piece is itself an array of rows, hence depth 2 even when it was cut from a reply.
        if (!Json::sax_parse(part.text, &sax) || !sax.topIsArray)
            failed_ = true;
        // Swapping with an empty string gives the buffer back at once, which clear() need not do,
        // while other pieces are still being read.
        std::string().swap(part.text);
    }
    void WaitAll() {
        std::unique_lock lock(m_);
        done_.wait(lock, [&] { return running_ == 0; });
    }
    const TFFReport::Plan& plan_;
    const int limit_;
    std::vector<std::shared_ptr<Part>> parts_;
    std::mutex m_;
    std::condition_variable done_;
    int running_ = 0;
    std::atomic<bool> failed_{false};
};

// Reads the report reply on the gateway's worker while it arrives: the rows array in pieces
// on the pool's threads, the reply's own members from the rest.
class ReportReplyReader : public core::ReplyStreamReader {
public:
    ReportReplyReader(const TFFReport::Plan& plan, TFFReport::Fill& fill)
        : plan_(plan), fill_(fill) {}
    // Feeds the stream through the splitter block by block, then parses what is left for the
    // reply's own members, joins the parts and adds up the sums. A failure at one step skips the
    // later ones and comes back as facts.parsed false.
    wire::ReplyFacts Read(std::istream& in, const std::function<bool()>& cutOff) override {
        PieceReaders pieces(plan_);
        // Pieces cut while the stream still runs go to the pool. A reply short enough to give its
        // only piece in Finish is read on this thread, which spares the hand-over.
        bool ending = false;
        RowArraySplitter split(3, kPieceBytes, [&](std::string&& piece, int first) {
            // The one piece of a short reply is read here.
            return pieces.Add(std::move(piece), first, ending && pieces.Empty());
        });
        std::string block(64 << 10, '\0');
        bool whole = true;
        while (whole && in) {
            // The last block is usually short and sets the stream's failure state, but its bytes
            // still count; gcount gives their number and the loop ends after they were fed.
            in.read(block.data(), std::streamsize(block.size()));
            whole = split.Feed(std::string_view(block.data(), size_t(in.gcount())));
        }
        ending = true;
        whole = whole && split.Finish();
        ReportRowSax sax(plan_, fill_, 3);
        // cutOff is asked after the parse, so a reply for which it answers true is not taken even
        // when its text happened to parse.
        bool parsed = whole && Json::sax_parse(split.TakeRest(), &sax) && !cutOff();
        // The rest must have given no rows of its own, because the parts are numbered from the
        // start and would not line up after others.
        if (parsed && !pieces.Empty())
            parsed = fill_.n == 0 && pieces.Join(fill_);
        // Copied because ReadRows may replace the whole fill when it falls back to the lenient
        // reader; the facts are put back at the end.
        wire::ReplyFacts facts = fill_.facts;
        facts.parsed = parsed;
        // A val sent as a text holding the rows.
        if (parsed && fill_.n == 0 && !sax.valText.empty())
            TFFReport::ReadRows(plan_, sax.valText, fill_);
        else if (parsed)
            TFFReport::SumRows(plan_, fill_);
        fill_.facts = facts;
        return facts;
    }

private:
    const TFFReport::Plan& plan_;
    TFFReport::Fill& fill_;
};

} // namespace

TFFReport::TFFReport(QWidget* parent, ReportDescription description)
    : TFFBaseGrid(parent), d_(std::move(description)) {
    CAL_4->setText(d_.title);
    if (!d_.gridCaption.isEmpty())
        APNL_5Cpt->setText(d_.gridCaption);
    BuildLayout();
}

// Widgets are added in the order they stand on the bar. The partner, number, staff, account, end
// date and code fields are made only when the description asks for them, so code that reads them
// has to test the pointer first.
void TFFReport::BuildLayout() {
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    AEDT_Cmmdt = NewFilterEdit(QStringLiteral("AEDT_Cmmdt"), d_.commodityPlaceholder);
    if (d_.commodityBox) {
        if (d_.commodityLabel)
            LBL_Cmmdt = AddCaption(QStringLiteral("商品"), AEDT_Cmmdt);
        bar->addWidget(AEDT_Cmmdt);
        if (d_.commodityTypeAhead)
            BindFilterEdit(AEDT_Cmmdt);
    } else {
        AEDT_Cmmdt->hide();
    }
    if (!d_.pickerName.isEmpty()) {
        AMB_Picker = new QToolButton(p);
        AMB_Picker->setObjectName(d_.pickerName);
        AMB_Picker->setText(QStringLiteral("…"));
        connect(AMB_Picker, &QToolButton::clicked, this, [this] { CmmdeSelClick(AEDT_Cmmdt); });
        bar->addWidget(AMB_Picker);
    }
    if (!d_.partnerName.isEmpty()) {
        AEDT_Partner = new QLineEdit(p);
        AEDT_Partner->setObjectName(d_.partnerName);
        AEDT_Partner->setPlaceholderText(d_.partnerPlaceholder);
        // Tag holds the id of the chosen partner; 0 means none, which QueryReport refuses for
        // reports that need one.
        AEDT_Partner->setProperty("Tag", 0);
        AEDT_Partner->setMinimumWidth(140);
        LBL_Partner = AddCaption(d_.partnerCaption, AEDT_Partner);
        bar->addWidget(AEDT_Partner);
        BindFilterEdit(AEDT_Partner);
    }
    if (!d_.numberCaption.isEmpty()) {
        AEDT_Code = new QLineEdit(p);
        AEDT_Code->setObjectName(d_.numberName);
        AEDT_Code->setPlaceholderText(d_.numberPlaceholder);
        AddCaption(d_.numberCaption, AEDT_Code);
        bar->addWidget(AEDT_Code);
    }

    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    LBL_Type = AddCaption(d_.typeCaption, ACB_Type);
    bar->addWidget(ACB_Type);
    ACB_Tag = new QComboBox(p);
    ACB_Tag->setObjectName(QStringLiteral("ACB_Tag"));
    LBL_Tag = AddCaption(d_.tagCaption, ACB_Tag);
    bar->addWidget(ACB_Tag);
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    QLabel* depotLabel = AddCaption(d_.depotCaption, ACB_Depot);
    bar->addWidget(ACB_Depot);
    // These three are made in every report and only hidden when not wanted, which lets ValueOf
    // read them without a test.
    for (auto [box, label, shown] :
         {std::tuple{ACB_Type, LBL_Type, d_.typeBox}, std::tuple{ACB_Tag, LBL_Tag, d_.tagBox},
          std::tuple{ACB_Depot, depotLabel, d_.depotBox}}) {
        box->setVisible(shown);
        label->setVisible(shown);
    }
    if (!d_.staffCaption.isEmpty()) {
        ACB_User = new QComboBox(p);
        ACB_User->setObjectName(QStringLiteral("ACB_User"));
        AddCaption(d_.staffCaption, ACB_User);
        bar->addWidget(ACB_User);
    }
    if (d_.accountBox) {
        ACB_ACC = new QComboBox(p);
        ACB_ACC->setObjectName(QStringLiteral("ACB_ACC"));
        AddCaption(QStringLiteral("结算账户"), ACB_ACC);
        bar->addWidget(ACB_ACC);
    }

    ADT_S = NewDateEdit("ADT_S");
    if (!d_.dateKinds.empty()) {
        // The date-kind button stands where the start date's label would.
        ATB_RQ = NewToolButton("ATB_RQ", QString());
        // Kept in the order of dateKinds, because ValueOf uses the button's Tag as an index into
        // that list.
        QStringList kinds;
        for (const auto& k : d_.dateKinds)
            kinds << k.caption;
        BindKindMenu(ATB_RQ, kinds);
        ATB_RQ->menu()->setObjectName(QStringLiteral("APM_RQ"));
        bar->addWidget(ATB_RQ);
        bar->addWidget(ADT_S);
    } else {
        QLabel* dateLabel = AddCaption(d_.startCaption, ADT_S);
        bar->addWidget(ADT_S);
        dateLabel->setVisible(d_.startDateVisible);
        ADT_S->setVisible(d_.startDateVisible);
    }
    if (d_.endDate) {
        ADT_E = NewDateEdit("ADT_E");
        // The end date starts unticked here; ACreate sets the tick the description wants once the
        // dates are known.
        core::ShowDateEditCheckBox(ADT_E, false);
        AddCaption(QStringLiteral("至"), ADT_E);
        bar->addWidget(ADT_E);
        ATB_1 = NewToolButton("ATB_1", QStringLiteral("本日"));
        BindDatePresets(ATB_1, ADT_S, ADT_E);
        bar->addWidget(ATB_1);
    }
    if (!d_.codeCaption.isEmpty()) {
        AEDT_IMEIPc = new QLineEdit(p);
        AEDT_IMEIPc->setObjectName(QStringLiteral("AEDT_IMEIPc"));
        AddCaption(d_.codeCaption, AEDT_IMEIPc);
        bar->addWidget(AEDT_IMEIPc);
    }
    for (const ReportTick& t : d_.ticks) {
        auto* box = new QCheckBox(t.caption, p);
        box->setObjectName(t.name);
        box->setChecked(t.checked);
        bar->addWidget(box);
        // Pushed in the order of d_.ticks, since ValueOf pairs a box with its words by index.
        // ShowFill and TickFlag use the first box alone.
        Ticks.push_back(box);
    }
    // Without a list of its own a report queries on Enter in the code field, or in the depot box
    // when it has no code field.
    QStringList enter = d_.enterQueries;
    if (enter.isEmpty())
        enter << (d_.codeCaption.isEmpty() ? QStringLiteral("ACB_Depot")
                                           : QStringLiteral("AEDT_IMEIPc"));
    // Found by object name, so this must come after the filters are made and named. A name without
    // a widget is skipped.
    for (const QString& name : enter)
        if (QWidget* w = p->findChild<QWidget*>(name)) {
            w->installEventFilter(this);
            enterWidgets_.push_back(w);
        }

    ATB_btn2 = new QToolButton(p);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setText(QStringLiteral("查询"));
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFReport::QueryReport);
    bar->addWidget(ATB_btn2);
    ATB_2 = new QToolButton(p);
    ATB_2->setObjectName(QStringLiteral("ATB_2"));
    ATB_2->setText(d_.printCaption);
    auto* menu = new QMenu(ATB_2);
    menu->setObjectName(QStringLiteral("APM_PL"));
    if (d_.idlePrintMenu.isEmpty()) {
        connect(menu->addAction(QStringLiteral("打印预览")), &QAction::triggered, this,
                &TFFBaseGrid::PrintViewClick);
        connect(ATB_2, &QToolButton::clicked, this, &TFFBaseGrid::PrintClick);
    } else {
        for (const QString& item : d_.idlePrintMenu)
            menu->addAction(item);
    }
    ATB_2->setMenu(menu);
    ATB_2->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addWidget(ATB_2);
    ATB_2->setVisible(!d_.printCaption.isEmpty());
    AHL_1 = new QLabel(p);
    AHL_1->setObjectName(QStringLiteral("AHL_1"));
    bar->addWidget(AHL_1);
    bar->addStretch();

    // Enter moves on from the other filters.
    for (QWidget* w : std::initializer_list<QWidget*>{ACB_Type, ACB_Tag, ADT_S, ADT_E, ACB_Depot,
                                                      ACB_User, ACB_ACC, AEDT_Code, AEDT_IMEIPc})
        if (w && !enter.contains(w->objectName()) &&
            (w != ACB_Depot || !d_.codeCaption.isEmpty() || !d_.enterQueries.isEmpty()))
            BindInput(w);
    ACHK_1->setText(d_.checkCaption);
    ACHK_1->setVisible(false);
    if (!d_.footer)
        ASG_Tp->SetFloatingFooterVisible(false);
}

// Fills what depends on the account and the services: dates, filter lists and columns. With
// startDaysBack 30 the period starts 30 days before the account's today.
void TFFReport::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    const QDate today = AccountToday();
    ADT_S->setDate(today.addDays(-d_.startDaysBack));
    if (ADT_E) {
        ADT_E->setDate(today);
        core::SetDateEditChecked(ADT_E, d_.endTicked);
    }
    LoadFilterLists();
    ACHK_1->setVisible(!d_.checkCaption.isEmpty());
    BuildReportColumns();
}

void TFFReport::AReadData(const QString& sJson) {
    TFFBaseGrid::AReadData(sJson);
}

// The base class closes only for reports that keep their layout, and its result is not used: this
// always lets the page close.
bool TFFReport::AClose() {
    if (d_.saveLayoutOnClose)
        TFFBaseGrid::AClose();
    core::ComboClearItems(ACB_Depot);
    core::ComboClearItems(ACB_Type);
    core::ComboClearItems(ACB_ACC);
    core::ComboClearItems(ACB_User);
    return true;
}

// Loads only the lists of boxes the report shows. The tag, staff and account lists get a blank
// item, or keep one when the load fails, which stands for no filter.
void TFFReport::LoadFilterLists() {
    if (d_.tagBox) {
        ACB_Tag->clear();
        std::string tags;
        if (core::GetBasicInCmmdtTag(tags))
            for (const QString& t : QString::fromStdString(tags).split(
                     QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
                ACB_Tag->addItem(t);
        // Put in after the tags so that it comes first, and selected, so a fresh report does not
        // filter by tag.
        ACB_Tag->insertItem(0, QString());
        ACB_Tag->setCurrentIndex(0);
    }
    if (d_.typeBox) {
        // Shown until the list comes; a failed load leaves them.
        if (!d_.typeItems.isEmpty()) {
            ACB_Type->clear();
            ACB_Type->addItems(d_.typeItems);
        }
        LoadTypeList(d_.typeList);
    }
    if (d_.depotBox)
        readDepot(ACB_Depot, true);
    if (ACB_User) {
        // An empty first item stands for every staff member.
        std::string staff;
        if (core::GetUserListText(staff))
            core::ComboLoadPairs(ACB_User, QString::fromStdString(staff), true);
        else
            core::ComboAddItem(ACB_User, QString(), QString());
        // Selected only after the list is loaded, because the entry of the current user has to
        // exist first.
        if (d_.staffCurrent)
            core::ComboSelectValue(
                ACB_User,
                QString::fromStdString(core::SessionHost().GetUserDataStr("S", "US_CustID")));
    }
    if (ACB_ACC) {
        std::string accounts;
        if (core::GetBasicInAccount(accounts))
            core::ComboLoadPairs(ACB_ACC, QString::fromStdString(accounts), true);
        else
            core::ComboAddItem(ACB_ACC, QString(), QString());
        ACB_ACC->setCurrentIndex(0);
    }
}

// Own leaves the box with the items the description gave it; the other kinds are loaded from a
// service.
void TFFReport::LoadTypeList(ReportList list) {
    if (list == ReportList::Own)
        return;
    if (list == ReportList::PartnerCategories) {
        const Json types = core::GetCustTypeList();
        if (!types.is_object())
            return;
        QStringList pieces;
        core::SplitText(core::JsonMemberText(types, QStringLiteral("Type")), QLatin1Char(','),
                        pieces);
        // Cleared only once an answer has come, so a failed load keeps the items shown so far.
        ACB_Type->clear();
        ACB_Type->addItem(QString());
        for (const QString& t : pieces)
            if (!t.trimmed().isEmpty())
                ACB_Type->addItem(t.trimmed());
        return;
    }
    core::FillTypeSelect(ACB_Type, true);
    if (list == ReportList::CommodityCategoriesBlankEnd)
        core::ComboAddItem(ACB_Type, QString(), QString());
}

QComboBox* TFFReport::AddRankingModeBox(const std::function<void()>& changed) {
    auto* box = new QComboBox(APNL_4);
    box->setObjectName(QStringLiteral("ACB_Qry"));
    box->addItems({QStringLiteral("按商品"), QStringLiteral("按客户")});
    FilterLayout()->insertWidget(0, box);
    // Inserted at 0 after the box, which pushes the box to 1 and puts the caption in front of it.
    FilterLayout()->insertWidget(0, core::BuddyLabel(QStringLiteral("统计方式"), box, APNL_4));
    // Connected after the items are added, so filling the box does not call changed.
    connect(box, &QComboBox::currentIndexChanged, this, changed);
    return box;
}

bool TFFReport::LoadRankingLists(bool byCustomer) {
    if (!byCustomer) {
        core::ComboClearItems(ACB_Tag);
        std::string tags;
        if (core::GetBasicInCmmdtTag(tags))
            for (const QString& t : QString::fromStdString(tags).split(
                     QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts))
                ACB_Tag->addItem(t);
        ACB_Tag->insertItem(0, QString());
        ACB_Tag->setCurrentIndex(0);
        LoadTypeList(ReportList::CommodityCategories);
        return true;
    }
    // Tested before anything is cleared: when the answer is no object, false is returned and both
    // lists stay as they were.
    const Json types = core::GetCustTypeList();
    if (!types.is_object())
        return false;
    LoadTypeList(ReportList::PartnerCategories);
    core::ComboClearItems(ACB_Tag);
    ACB_Tag->addItem(QString());
    const auto groups = types.find("Group");
    if (groups != types.end() && groups->is_array())
        for (const Json& g : *groups)
            core::ComboAddItem(ACB_Tag, core::JsonMemberText(g, QStringLiteral("CG_ID")),
                               core::JsonMemberText(g, QStringLiteral("CG_Name")));
    ACB_Tag->setCurrentIndex(0);
    return true;
}

// Puts the number column first and the report's columns after it, so data starts at column 1, as
// ReportRowSax expects.
void TFFReport::BuildReportColumns() {
    dataCol_H = Json::object();
    Json cols = Json::array();
    cols.push_back(
        core::NewColumnDefA("A", QStringLiteral("序"), core::ColAlign::Center, 1, 30, false, 1));
    for (const ReportColumn& c : d_.columns) {
        const core::ColAlign a = c.align == 'R'   ? core::ColAlign::Right
                                 : c.align == 'C' ? core::ColAlign::Center
                                                  : core::ColAlign::Left;
        // A column without a field uses its title as the key in the rows: "单价 60 R" reads the
        // member 单价.
        cols.push_back(core::NewColumnDefA(c.field.isEmpty() ? c.title : c.field, c.title, a, 1,
                                           c.width, c.hidden, 1));
    }
    dataCol_H["ColH"] = cols;
    GridHeadCpt_N(HeadRows() - 1);
    MergeHeaderRows();
}

void TFFReport::MergeHeaderRows() {
    // A layout drops the hints: the heading notes go on again.
    for (const auto& [field, note] : d_.headNotes)
        if (const int c = GetFildColIdx(field); c >= 0)
            ASG_Tp->SetHint(c, HeadRows() - 1, note);
    if (d_.groups.empty()) {
        // A one-row heading titles the number column too: a report's columns all have titles.
        if (ASG_Tp->FixedRows() == 1 && dataCol_H.contains("ColH") && !dataCol_H["ColH"].empty())
            ASG_Tp->SetCell(
                0, 0, QString::fromStdString(dataCol_H["ColH"][0].value("title", std::string())));
        return;
    }
    MergeHeadGroups(d_.groups);
}

// Gives the present value of a filter as the query needs it: ids and flags as JSON numbers, the
// rest as text. A filter the report does not have gives 0 or "" instead of failing.
Json TFFReport::ValueOf(ReportValue v) const {
    const int tag = AEDT_Cmmdt->property("Tag").toInt();
    // Collects the words of the ticked boxes. Quoted, each word stands in double quotes and an
    // empty one is kept as a pair of quotes; unquoted, empty words are left out. A box without
    // words adds nothing.
    auto states = [this](bool quoted) {
        QString list;
        for (size_t i = 0; i < Ticks.size() && i < d_.ticks.size(); ++i)
            if (Ticks[i]->isChecked())
                for (const QString& w : d_.ticks[i].words) {
                    if (!quoted && w.isEmpty())
                        continue;
                    list = core::AddToCommaList(list, quoted ? '"' + w + '"' : w);
                }
        return list;
    };
    switch (v) {
    case ReportValue::PartnerId:
        return AEDT_Partner ? AEDT_Partner->property("Tag").toInt() : 0;
    case ReportValue::PartnerName:
        return S(AEDT_Partner ? AEDT_Partner->text() : QString());
    case ReportValue::OpenEndDate:
        // An unticked end date is sent as "", leaving the period open, whereas EndDate below falls
        // back to the start date.
        return S(ADT_E && core::DateEditChecked(ADT_E) ? DateText(ADT_E->date()) : QString());
    case ReportValue::DateKind: {
        // A Tag outside the list, like a negative one, gives "" instead of reading past the end.
        const int i = ATB_RQ ? ATB_RQ->property("Tag").toInt() : 0;
        return S(i >= 0 && i < int(d_.dateKinds.size()) ? d_.dateKinds[i].value : QString());
    }
    case ReportValue::PeriodStart:
        return S(DateText(ADT_S->date()));
    case ReportValue::States:
        return S(states(true));
    case ReportValue::StatesText:
        return S(states(false));
    case ReportValue::Number:
        return S(AEDT_Code ? core::DropSpecialChars(AEDT_Code->text()) : QString());
    case ReportValue::NumberText:
        return S(AEDT_Code ? AEDT_Code->text() : QString());
    case ReportValue::CategoryValue:
        return S(core::ComboSelValue(ACB_Type));
    case ReportValue::CategoryClean:
        return S(core::DropSpecialChars(ACB_Type->currentText()));
    case ReportValue::StaffId:
        return ACB_User ? core::ComboSelValue(ACB_User).toInt() : 0;
    case ReportValue::StaffText:
        return S(ACB_User ? ACB_User->currentText() : QString());
    case ReportValue::IgnorePaid:
        // A tick box without words serves as this flag: one such box that is ticked is enough for
        // 1.
        for (size_t i = 0; i < Ticks.size() && i < d_.ticks.size(); ++i)
            if (d_.ticks[i].words.isEmpty() && Ticks[i]->isChecked())
                return 1;
        return 0;
    case ReportValue::ModeIndex:
        // No selection has index -1, which is sent as 0 like the first mode.
        return ACB_Qry ? std::max(0, ACB_Qry->currentIndex()) : 0;
    case ReportValue::ModeText:
        return S(ACB_Qry ? ACB_Qry->currentText() : QString());
    case ReportValue::Account: {
        const QString value = ACB_ACC ? core::ComboSelValue(ACB_ACC) : QString();
        // Joined with a space, so value 7 named 现金 gives "7 现金". The blank item gives "" rather
        // than a lone space.
        return S(value.isEmpty() ? QString() : value + QLatin1Char(' ') + ACB_ACC->currentText());
    }
    case ReportValue::AccountText:
        return S(ACB_ACC ? ACB_ACC->currentText() : QString());
    case ReportValue::StaffValue:
        return S(ACB_User ? core::ComboSelValue(ACB_User) : QString());
    case ReportValue::TagValue:
        return S(core::ComboSelValue(ACB_Tag));
    case ReportValue::TickFlag:
        return !Ticks.empty() && Ticks.front()->isChecked() ? 1 : 0;
    case ReportValue::Fixed:
        // The text of a fixed member belongs to its key, which is not known here; QueryText puts
        // it in itself without coming through here.
        return "";
    case ReportValue::CommodityId:
        return tag;
    case ReportValue::CommodityText:
        return S(core::IntToTextBlank(tag));
    case ReportValue::CommodityName:
        return S(AEDT_Cmmdt->text());
    case ReportValue::Category:
        return S(core::QuoteCommaList(core::ComboSelValue(ACB_Type)));
    case ReportValue::CategoryText:
        return S(ACB_Type->currentText());
    case ReportValue::Tag:
        return S(core::DropSpecialChars(ACB_Tag->currentText()));
    case ReportValue::Depot:
        return S(core::ComboSelValue(ACB_Depot));
    case ReportValue::DepotText:
        return S(ACB_Depot->currentText());
    case ReportValue::StartDate:
        return S(DateText(ADT_S->date()));
    case ReportValue::EndDate:
        // Without a ticked end date the period is the one day of the start date.
        return S(DateText(ADT_E && core::DateEditChecked(ADT_E) ? ADT_E->date() : ADT_S->date()));
    case ReportValue::Code:
        return S(AEDT_IMEIPc ? core::DropSpecialChars(AEDT_IMEIPc->text()) : QString());
    }
    return "";
}

// The members stand in the order of queryKeys. A key listed twice keeps its first place and takes
// the later value; QryType is set last.
QString TFFReport::QueryText() const {
    Json q = Json::object();
    for (const ReportKey& k : d_.queryKeys)
        q[S(k.key)] = k.value == ReportValue::Fixed ? Json(S(k.text)) : ValueOf(k.value);
    if (d_.appendQryType)
        q["QryType"] = S(d_.qryType);
    return QString::fromStdString(q.dump());
}

QString TFFReport::PairText(ReportValue v, const Json& query) const {
    // Dates as they were sent.
    if (v == ReportValue::StartDate || v == ReportValue::EndDate || v == ReportValue::OpenEndDate)
        for (const ReportKey& k : d_.queryKeys)
            if (k.value == v && query.contains(S(k.key)))
                return core::JsonText(query[S(k.key)]);
    // Printed as typed, whereas the query gets the code with its special characters dropped.
    if (v == ReportValue::Code)
        return AEDT_IMEIPc ? AEDT_IMEIPc->text() : QString();
    return core::JsonText(ValueOf(v));
}

Json TFFReport::PrintPairs(const std::vector<ReportKey>& keys, const Json& query) const {
    std::vector<core::TJOSNRec> recs;
    for (const ReportKey& k : keys) {
        // The period's start stands under the caption the date-kind button shows.
        const QString key = k.value == ReportValue::PeriodStart && ATB_RQ ? ATB_RQ->text() : k.key;
        // Looked up as StartDate, so that PairText finds the date in the query that was sent; when
        // it is not there, the date now in the field is used.
        const ReportValue v =
            k.value == ReportValue::PeriodStart ? ReportValue::StartDate : k.value;
        recs.push_back(core::MakeJsonRec(key, PairText(v, query)));
    }
    return core::JsonRecsToObj(recs);
}

TFFReport::Plan TFFReport::MakePlan() const {
    Plan p;
    p.cols = ASG_Tp->ColCount();
    // The keys of this index are used as they stand, and rowKey upper-cases the names it looks up
    // here, so a match needs upper-cased keys.
    if (dataCol_H_Idx.is_object())
        for (auto it = dataCol_H_Idx.begin(); it != dataCol_H_Idx.end(); ++it)
            p.colOf.emplace(it.key(), GetFildColIdx(QString::fromStdString(it.key())));
    p.nameCol = GetFildColIdx(QString::fromUtf8(kNameKey));
    p.returnKey = S(d_.returnKey);
    p.returnCode = std::to_string(d_.returnCode);
    // Only then are the rows also kept as JSON, because that costs a second parse and the memory
    // for every row.
    p.extras = !d_.linkField.isEmpty() || !d_.minusFields.isEmpty() || bool(d_.fillRow);
    // Sums over the first page cannot be made by the worker, which does not know the paging;
    // ShowFill makes those instead.
    if (!d_.sumAfterPaging)
        for (const QString& f : d_.sums)
            if (const int c = GetFildColIdx(f); c >= 0)
                p.sumCols.push_back(c);
    // A pair is left out when either column is missing from the layout, so the worker needs no
    // test of its own.
    for (const auto& [field, key] : d_.subtotalSums) {
        const int c = GetFildColIdx(field), k = GetFildColIdx(key);
        if (c >= 0 && k >= 0)
            p.subtotalCols.emplace_back(c, k);
    }
    return p;
}

// The grid must have the plan's column count, since the reader adds that many cells for each row.
std::unique_ptr<TFFReport::Fill> TFFReport::NewFill(const Plan& plan) {
    auto f = std::make_unique<Fill>();
    f->grid = std::make_shared<platform::GridRows>(plan.cols);
    return f;
}

namespace {

// A long array of rows read in pieces on several threads; false (fill as it was) when it is
// not a JSON array of rows.
bool ReadRowsInPieces(const TFFReport::Plan& plan, std::string_view text, TFFReport::Fill& fill) {
    // Looks only at the first character that is not a space, so an object or an empty text is
    // turned away before any thread is used.
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '[')
        return false;
    PieceReaders pieces(plan);
    RowArraySplitter split(2, kPieceBytes, [&](std::string&& piece, int first) {
        return pieces.Add(std::move(piece), first, false);
    });
    // A failure can leave readers running; the destructor of pieces waits for them before the plan
    // can go away.
    if (!split.Feed(text) || !split.Finish())
        return false;
    // What is left of an array of rows is an empty array.
    if (!Json::accept(split.Rest()))
        return false;
    // Joined apart from fill, so that a failure leaves fill untouched for the single reader that
    // tries next.
    TFFReport::Fill joined;
    joined.grid = std::make_shared<platform::GridRows>(plan.cols);
    if (!pieces.Join(joined))
        return false;
    fill = std::move(joined);
    return true;
}

} // namespace

// A running total for the whole program, over replies read as a stream as well as texts; pieces
// that were never joined are not counted.
std::uint64_t ReportRowsReadInPieces() {
    return g_rowsReadInPieces;
}

bool TFFReport::ReadRows(const Plan& plan, std::string_view text, Fill& fill) {
    // Four pieces of 256 KiB make 1 MiB. Below that the text is read by one reader, as splitting
    // would bring little.
    const bool inPieces = text.size() >= 4 * kPieceBytes && ReadRowsInPieces(plan, text, fill);
    ReportRowSax sax(plan, fill, 2);
    // The strict parse may have added rows before it met the error, so the fill is made anew
    // before the second try; otherwise those rows would appear twice.
    if (!inPieces && (!Json::sax_parse(text, &sax) || !sax.topIsArray)) {
        // Not strict JSON: the lenient reader's reading of it, if it is an array.
        fill = Fill();
        fill.grid = std::make_shared<platform::GridRows>(plan.cols);
        const wire::ParseResult r = wire::ParseLenient(text);
        if (!r.ok || !r.value.is_array())
            return false;
        ReportRowSax again(plan, fill, 2);
        // The lenient result is written out as strict JSON and read by the same row reader, so
        // both ways build cells by the same rules.
        Json::sax_parse(wire::DumpCompact(r.value), &again);
    }
    SumRows(plan, fill);
    // Parsed again from the text for the links, minus signs and fillRow. What cannot be read as an
    // array becomes an empty one, so ShowFill still takes its way for extras.
    if (plan.extras) {
        const wire::ParseResult r = wire::ParseLenient(text);
        fill.rows = r.ok && r.value.is_array() ? r.value : Json::array();
    }
    return true;
}

// Must run once, after all rows are in the grid, because it adds its results to fill.sums without
// clearing them.
void TFFReport::SumRows(const Plan& plan, Fill& fill) {
    // As SetColSum adds them: the cells' texts as shown.
    for (int c : plan.sumCols) {
        double sum = 0;
        for (int r = 0; r < fill.n; ++r)
            sum += core::TextToDouble(fill.grid->Text(c, r));
        fill.sums.emplace_back(c, sum);
    }
    // As SetColSumS adds them: the rows whose key cell reads "小计".
    static const QString kSubtotal = QStringLiteral("小计");
    for (const auto& [c, k] : plan.subtotalCols) {
        // With rows of 10 and 20, a "小计" row of 30, then 12 and a "小计" row of 12, the sum is 42:
        // the single rows are already contained in the subtotals.
        double sum = 0;
        for (int r = 0; r < fill.n; ++r)
            if (fill.grid->Text(k, r) == kSubtotal)
                sum += core::TextToDouble(fill.grid->Text(c, r));
        fill.sums.emplace_back(c, sum);
    }
}

// Checks first, then takes query and plan from the screen, reads the rows and shows them. Each
// failure returns before the grid or the print headings change, so the last good result stays.
void TFFReport::QueryReport() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildReportColumns();
    if (!d_.noDataState.isEmpty()) {
        // No source of rows yet: say so rather than show an empty result.
        setStateTxt(QString());
        if (AHL_1)
            AHL_1->setText(d_.noDataState);
        setProperty("stateText", d_.noDataState);
        return;
    }
    // Tag is the test, not the text: a name that was typed but never chosen from the list still
    // has Tag 0.
    if (!d_.partnerMissing.isEmpty() && AEDT_Partner &&
        AEDT_Partner->property("Tag").toInt() == 0) {
        core::ShowInfoMess(this, d_.partnerMissing);
        AEDT_Partner->setFocus();
        return;
    }
    // Query text and plan are both taken before the reading starts, so the columns filled are
    // those of the screen at that moment.
    const QString text = QueryText();
    const Plan plan = MakePlan();
    auto fill = NewFill(plan);
    // A report with its own source delivers the whole answer as one text; the others take the
    // stream below.
    if (d_.fetch) {
        std::string answer;
        if (!d_.fetch(S(text), answer))
            return;
        bool ok = false;
        // The answer, the fill and ok are captured by reference, so this depends on the call
        // returning only when the reading is done.
        core::RunOffUiThread([&] { ok = ReadRows(plan, answer, *fill); }, true);
        if (!ok)
            return;
    } else {
        // The rows are built on the gateway's worker while the reply arrives.
        ReportReplyReader reader(plan, *fill);
        if (!core::CallServiceStream("Storage_model/getstoragereportE", S(text), reader, true,
                                     true))
            return;
    }
    Json query;
    core::ParseJsonText(text, query);
    // Set only after the rows were read, from the query that was sent, so a printout names the
    // filters of the rows on screen and not of a failed query.
    qQryWhere = Json::object();
    qQryWhere["上左"] = PrintPairs(d_.printLeft, query);
    qQryWhere["上右"] = PrintPairs(d_.printRight, query);
    ShowFill(*fill);
}

// Shows rows the caller already has, by the same steps as a query but without sending one; an
// answer that is no array of rows leaves the screen as it is.
void TFFReport::FillReport(const QString& answer) {
    const Plan plan = MakePlan();
    auto fill = NewFill(plan);
    const std::string text = S(answer);
    bool ok = false;
    core::RunOffUiThread([&] { ok = ReadRows(plan, text, *fill); }, true);
    if (ok)
        ShowFill(*fill);
}

// Runs on the UI thread in a fixed order: clear, put in the rows, change single cells, colour,
// sum, page. Changes to cells must come before the sums, and sums over the first page after
// paging.
void TFFReport::ShowFill(const Fill& fill) {
    // Taken before the grid is cleared, which may move the current row; -1 means that nothing is
    // to be restored.
    const int selected = d_.keepSelectedRow ? ASG_Tp->CurrentRow() : -1;
    ASG_Tp->BeginUpdate();
    ASG_Tp->UnhideAllRows();
    ASG_Tp->ClearRowColors();
    ClearGrid();
    // These columns are shown only while the first tick box is ticked; a report without tick boxes
    // hides them.
    for (const QString& f : d_.tickColumns)
        SetColHide(f, Ticks.empty() || !Ticks.front()->isChecked());
    MergeHeaderRows();
    // Without rows the cleared grid stays as it is, instead of being given an empty set.
    if (fill.n > 0)
        ASG_Tp->SetDataRows(fill.grid);
    const int first = ASG_Tp->FirstDataRow();
    const int linkCol = d_.linkField.isEmpty() ? -1 : GetFildColIdx(d_.linkField);
    // rows stays a null value unless the plan asked for extras, so this tells whether the loop
    // below has anything to do.
    const bool extras = fill.rows.is_array();
    int k = 0;
    for (const Json& e : extras ? fill.rows : Json::array()) {
        // The counter moves on before the test for an object, because a bare value among the rows
        // also has a grid row of its own.
        const int row = first + k++;
        if (row > ASG_Tp->LastDataRow())
            break;
        if (!e.is_object())
            continue;
        if (linkCol >= 0) {
            const QString anchor = core::JsonMemberText(e, d_.linkAnchor);
            // Taken from the cell, so the link shows the number as the reader formatted it. Both
            // parts are escaped because the cell text becomes HTML.
            const QString number = ASG_Tp->Cell(linkCol, row);
            if (!anchor.isEmpty())
                ASG_Tp->SetCell(linkCol, row,
                                QStringLiteral("<A href=\"%1\">%2</A>")
                                    .arg(anchor.toHtmlEscaped(), number.toHtmlEscaped()));
        }
        if (!d_.returnKey.isEmpty() &&
            core::JsonMemberText(e, d_.returnKey) == QString::number(d_.returnCode))
            for (const QString& f : d_.minusFields) {
                // Worked on the shown text: "5" becomes "-5", and an empty cell stays empty
                // instead of showing a lone minus.
                const QString t = GetCells(f, row);
                if (!t.isEmpty())
                    SetCells(f, row, QLatin1Char('-') + t);
            }
        // Called after the link and the minus signs are in, so it sees the finished cells and can
        // replace them.
        if (d_.fillRow)
            d_.fillRow(*this, row, e);
    }
    // Index 4 with the first data row at 1 colours grid row 5. The old colours were cleared above,
    // since they belong to row positions and not to contents.
    for (int d : fill.red)
        ASG_Tp->SetRowColor(first + d, QColor(), QColor(Qt::red));
    if (extras) {
        // The cells changed after the worker summed them: sum what is shown.
        if (!d_.sumAfterPaging)
            for (const QString& f : d_.sums)
                SetColSum(f);
        for (const auto& [field, key] : d_.subtotalSums)
            SetColSumS(field, QStringLiteral("小计"), key);
    } else
        for (const auto& [col, sum] : fill.sums)
            SetSumCell(col, sum);
    ASG_Tp->EndUpdate();
    SetGridPageAll(1, 1);
    if (d_.sumAfterPaging) {
        // The total of the rows the first page shows (all rows without paging).
        const int r0 = ASG_Tp->FirstDataRow();
        // Walks down until the first hidden row, as rows of later pages are hidden: with 50 rows
        // on the page the range is r0 to r0 + 49.
        int r1 = r0;
        while (r1 + 1 <= ASG_Tp->LastDataRow() && !ASG_Tp->IsRowHidden(r1 + 1))
            ++r1;
        for (const QString& f : d_.sums)
            SetColSum(f, r0, r1);
    }
    // Comes after sums and paging, so the report's own step finds the grid complete.
    if (d_.afterFill)
        d_.afterFill(*this);
    // Restored only when the row still exists: a shorter result, or the -1 from above, leaves the
    // current row alone.
    if (selected >= first && selected <= ASG_Tp->LastDataRow())
        ASG_Tp->SetCurrentRow(selected);
    setStateTxt(d_.footerWord);
}

// href is the anchor value that ShowFill put into the cell; 57 opens the menu item with
// {ID:57,type:"edt"}. Reports without a menu type ignore the click.
void TFFReport::AnchorOther(int, int, const QString& href) {
    if (d_.linkMenuType > 0 && !href.isEmpty())
        core::SessionHost().OpenMenuItem(d_.linkMenuType,
                                         QStringLiteral("{ID:%1,type:\"edt\"}").arg(href));
}

bool TFFReport::eventFilter(QObject* obj, QEvent* ev) {
    if (IsEnter(ev) &&
        std::find(enterWidgets_.begin(), enterWidgets_.end(), obj) != enterWidgets_.end()) {
        // Returning true uses up the key, so Enter in these fields starts the query and is not
        // also handled by the base class.
        QueryReport();
        return true;
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace workspace
