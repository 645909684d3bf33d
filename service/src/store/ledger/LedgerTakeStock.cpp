// Stock-taking records (no stock effect of their own) and the opening stock entries.
#include "TakeStock.h"

#include "LedgerInternal.h"
#include "ListPages.h"
#include "store/Accounts.h"
#include "store/ReportRows.h"
#include "store/Schema.h"
#include "store/SerialStock.h"
#include "store/StockReports.h"

#include <algorithm>
#include <map>
#include <set>

namespace store::ledger {

namespace {

using reports::Query;

// Records what was counted in one warehouse against the book stock, and enters an account's
// opening stock. A count form is filled from the ledger's movements. When it is sent back, the
// save reads the book figures again, derives gain and loss per commodity and stores them without
// touching the stock. A gain or loss document linked to the record afterwards locks it against
// edits until the link is removed. Opening stock does change the ledger: its entries become lines
// and movements of one document per account, and the stock of each entry's commodity and warehouse
// is recomputed inside the same transaction.
const MigrationRegistrar kTakeStockV1({
    "take_stock",
    1,
    {
        "CREATE TABLE take_stock (account_id BIGINT NOT NULL, ts_id BIGINT NOT NULL, ts_date "
        "VARCHAR(10) NOT NULL, depot_id BIGINT NOT NULL, user_id BIGINT NOT NULL, save_date "
        "VARCHAR(19) NOT NULL, gain_doc BIGINT NOT NULL DEFAULT 0, loss_doc BIGINT NOT NULL "
        "DEFAULT 0, PRIMARY KEY (account_id, ts_id))",
        "CREATE INDEX take_stock_date ON take_stock (account_id, ts_date)",
        // `diff` is counted less book, `gain` and `loss` the found and missing quantities of a
        // serial or batch line; the shown texts are kept for display only.
        "CREATE TABLE take_stock_line (account_id BIGINT NOT NULL, tse_id BIGINT NOT NULL, "
        "ts_id BIGINT NOT NULL, seq INTEGER NOT NULL, commodity_id BIGINT NOT NULL, depot_id "
        "BIGINT NOT NULL, sys_qty BIGINT NOT NULL, sys_price BIGINT NOT NULL, counted BIGINT "
        "NOT NULL, diff BIGINT NOT NULL, gain BIGINT NOT NULL, loss BIGINT NOT NULL, shown_qty "
        "TEXT NOT NULL, shown_diff TEXT NOT NULL, gain_codes TEXT NOT NULL, gain_pairs TEXT NOT "
        "NULL, loss_codes TEXT NOT NULL, loss_pairs TEXT NOT NULL, PRIMARY KEY (account_id, "
        "tse_id))",
        "CREATE INDEX take_stock_line_ts ON take_stock_line (account_id, ts_id, seq)",
        "CREATE INDEX take_stock_line_cm ON take_stock_line (account_id, commodity_id)",
    },
});

// The list goes out in pages that seek on its order (date, then id).
const MigrationRegistrar kTakeStockPaging({
    "take_stock",
    2,
    {
        "DROP INDEX take_stock_date",
        "CREATE INDEX take_stock_date ON take_stock (account_id, ts_date, ts_id)",
    },
});

constexpr int kTakeStockKind = 10021;
// Besides being the kind in the log, this is both recode and series of the opening document.
constexpr int kOpeningKind = 10045;
// OpeningDoc finds the document by this family and the account alone, so no second document of an
// account may be stored under it.
constexpr const char* kOpenFamily = "open";

// What the line form shows of a commodity.
struct CmInfo {
    // Tells an unknown commodity from one whose columns are blank: LoadCm returns a default
    // CmInfo, with this still false, when there is no row.
    bool found = false;
    std::string name, prVal, model, units, unitsB, baseUnit, type;
    bool isPrp = false, imei = false, shelf = false, multi = false;
    std::int64_t shelfDays = 0;
};

// CmOf reads these columns by position and ForEachCommodity takes the id from column 0, so a
// column added or moved here needs the same change in CmOf.
constexpr const char* kCmCols = "c_ID, c_Name, c_PrVal, c_isPrp, c_spec, c_Shel, c_isUnt, "
                                "c_isShel, c_isIMEI, c_Units, c_UnitsB, c_UnitsBase, c_Type";

CmInfo CmOf(const Stmt& q) {
    CmInfo c;
    c.found = true;
    c.name = q.text(1);
    c.prVal = q.text(2);
    c.isPrp = q.integer(3) == 1;
    c.model = q.text(4);
    c.shelfDays = q.integer(5);
    c.multi = q.integer(6) == 1;
    c.shelf = q.integer(7) == 1;
    c.imei = q.integer(8) == 1;
    c.units = q.text(9);
    c.unitsB = q.text(10);
    c.baseUnit = Trim(q.text(11));
    // Without a base unit of its own the commodity takes the text of c_Units before the first
    // bracket: "箱(12)" gives "箱". With no bracket, find returns npos and substr keeps the whole
    // text.
    if (c.baseUnit.empty())
        c.baseUnit = Trim(c.units.substr(0, c.units.find('(')));
    c.type = Trim(q.text(12));
    return c;
}

CmInfo LoadCm(Db& db, std::int64_t account, std::int64_t id) {
    Stmt q(db, std::string("SELECT ") + kCmCols + " FROM cmmdt WHERE UserCode = ? AND c_ID = ?");
    q.bind(1, account).bind(2, id);
    return q.step() ? CmOf(q) : CmInfo{};
}

// An unknown warehouse gives an empty name, not a failure; callers that must refuse one ask
// DepotKnown.
std::string DepotNameOf(Db& db, std::int64_t account, std::int64_t depot) {
    Stmt q(db, "SELECT d_dname FROM depot WHERE UserCode = ? AND d_ID = ?");
    q.bind(1, account).bind(2, depot);
    return q.step() ? q.text(0) : std::string();
}

bool DepotKnown(Db& db, std::int64_t account, std::int64_t depot) {
    Stmt q(db, "SELECT 1 FROM depot WHERE UserCode = ? AND d_ID = ?");
    q.bind(1, account).bind(2, depot);
    return q.step();
}

std::string DocCode(Db& db, std::int64_t account, std::int64_t doc) {
    // A record without a gain or loss document holds 0 there, which needs no query and shows as a
    // blank number.
    if (doc <= 0)
        return {};
    Stmt q(db, "SELECT code FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
    q.bind(1, account).bind(2, doc);
    return q.step() ? q.text(0) : std::string();
}

// The fine-management marks of a commodity as plain words.
std::string MarksOf(const CmInfo& c) {
    std::string t;
    auto add = [&t](const char* w) { t += (t.empty() ? "" : "、") + std::string(w); };
    if (c.imei)
        add("序列号");
    if (c.shelf)
        add("保质期");
    if (c.multi)
        add("多单位");
    return t;
}

std::string CommodityName(const CmInfo& c) {
    // The property value is shown only for a commodity flagged as having one: name "A" with value
    // "红" becomes "A[红]", and a flagged one with a blank value stays "A".
    return c.isPrp && !c.prVal.empty() ? c.name + "[" + c.prVal + "]" : c.name;
}

// The line keys every form shares: the commodity and the warehouse.
Json LineBase(const CmInfo& c, std::int64_t cid, std::int64_t depot, const std::string& depotName) {
    // The record lines are built from these keys and the book lines from WriteLineBase, and both
    // fill the same form, so a key changed here must change there too.
    Json r = Json::object();
    r["DeptNm"] = depotName;
    r["C_PM"] = CommodityName(c);
    r["c_spec"] = c.model;
    r["JXGL"] = MarksOf(c);
    r["c_UnitsBase"] = c.baseUnit;
    r["c_Shel"] = c.shelfDays;
    r["c_isIMEI"] = c.imei ? 1 : 0;
    r["c_isShel"] = c.shelf ? 1 : 0;
    r["c_isUnt"] = c.multi ? 1 : 0;
    r["c_Units"] = c.units;
    r["c_UnitsB"] = c.unitsB;
    r["I_Deptcd"] = depot;
    r["c_ID"] = cid;
    return r;
}

// The same keys as LineBase, written as row text.
void WriteLineBase(RowText& r, const CmInfo& c, std::int64_t cid, std::int64_t depot,
                   const std::string& depotName) {
    r.text("DeptNm", depotName).text("C_PM", CommodityName(c)).text("c_spec", c.model);
    r.text("JXGL", MarksOf(c)).text("c_UnitsBase", c.baseUnit).integer("c_Shel", c.shelfDays);
    r.integer("c_isIMEI", c.imei ? 1 : 0).integer("c_isShel", c.shelf ? 1 : 0);
    r.integer("c_isUnt", c.multi ? 1 : 0).text("c_Units", c.units).text("c_UnitsB", c.unitsB);
    r.integer("I_Deptcd", depot).integer("c_ID", cid);
}

Scaled AverageOf(Scaled value, Scaled qty) {
    // Value and quantity are both scaled by 10^4, so their plain quotient would lose the scale;
    // multiplying by kScale first restores it. A value of 50 (500000) over a quantity of 4 (40000)
    // gives 500000 * 10000 / 40000 = 125000, a cost of 12.5. A zero or negative quantity has no
    // average and gives 0.
    return qty > 0 ? MulDiv(value, kScale, qty) : 0;
}

// The unit cost of a chain's balance at the end of a day: the average of the stock, or without
// stock the last average while it had some (the cost the ledger gives an issue into empty
// stock), else 0.
Scaled UnitCostOf(const ChainBalance& b) {
    if (b.qty > 0)
        return AverageOf(b.value, b.qty);
    // Negative stock lands here as well as empty stock. With qty -1, lastQty 2 (20000) and
    // lastValue 30 (300000) the cost is 15 (150000).
    return b.lastQty > 0 ? AverageOf(b.lastValue, b.lastQty) : 0;
}

// The same, where the stock at the end of the day is known already.
Scaled UnitCostAt(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t depot,
                  const std::string& date, const StockBalance& at) {
    // The chain is looked up only when there is no stock to average, which spares a list of many
    // commodities one query for each that is in stock.
    if (at.qty > 0)
        return AverageOf(at.value, at.qty);
    return UnitCostOf(ChainBalanceBefore(db, account, commodity, depot, date, kAfterAnyDoc));
}

// Returns 0 when the account has no opening document yet; SaveOpeningStock creates one on that
// value.
std::int64_t OpeningDoc(Db& db, std::int64_t account) {
    Stmt q(db, "SELECT doc_id FROM ledger_doc WHERE account_id = ? AND family = ?");
    q.bind(1, account).bind(2, std::string(kOpenFamily));
    return q.step() ? q.integer(0) : 0;
}

// Entries split at commas only: a serial or batch number may hold blanks.
std::vector<std::string> CommaEntries(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // The bound includes size() because a trailing comma leaves `at` exactly there; substr then
    // gives an empty piece, which is dropped like any other blank. "A1, ,B 2," yields "A1" and "B
    // 2".
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string piece =
            Trim(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (!piece.empty())
            out.push_back(piece);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out;
}

std::string JoinCommas(const std::vector<std::string>& items) {
    std::string t;
    for (const std::string& s : items)
        t += (t.empty() ? "" : ",") + s;
    return t;
}

std::string QtyText(Scaled q) {
    return wire::ValueText(NumberOf(q));
}

// A batch pair "date quantity": the production date and a quantity above zero.
bool ReadPair(const std::string& pair, std::string& date, Scaled& qty) {
    // Splits at the first blank after trimming, so "2024-05-01 3" gives that date and a quantity
    // of 3 (30000). A pair without a blank is refused. The outputs may already be written when
    // false comes back, so they count only on true.
    const std::string t = Trim(pair);
    const std::size_t blank = t.find(' ');
    if (blank == std::string::npos)
        return false;
    date = DateOf(t.substr(0, blank));
    return !date.empty() &&
           ReadBounded(Json(Trim(t.substr(blank + 1))), kQtyBound, qty) == NumberFault::None &&
           qty > 0;
}

// The caller sets commodity, cm, sysQty and sysPrice; DeriveCount fills the rest from them. A
// serial or batch line gets gain and loss, and its count follows from them. A plain line gets the
// count, and its gain and loss stay 0 with the difference in `diff` alone. The pair lists are used
// by batch lines only.
struct CountedLine {
    std::int64_t commodity = 0;
    CmInfo cm;
    Scaled sysQty = 0, sysPrice = 0, counted = 0, diff = 0, gain = 0, loss = 0;
    std::string shownQty, shownDiff;
    std::string gainCodes, gainPairs, lossCodes, lossPairs;
};

// Reads one batch side (numbers and pairs, one pair per number); the normalised lists and the
// total in `codes`, `pairs`, `total`. Empty on success, else the refusal.
std::string ReadBatchSide(const std::string& prefix, const std::string& codesText,
                          const std::string& pairsText, std::string& codes, std::string& pairs,
                          Scaled& total, std::vector<std::pair<std::string, std::string>>& keys,
                          std::vector<Scaled>& qtys) {
    const std::vector<std::string> c = CommaEntries(codesText);
    const std::vector<std::string> p = CommaEntries(pairsText);
    // Number and pair belong together by their position in the two lists, so lists of different
    // length cannot be matched. Two empty lists pass and give a total of 0, a side with nothing
    // found or missing.
    if (c.size() != p.size())
        return prefix + "的批号与生产日期数量不一致！";
    std::vector<std::string> normPairs;
    // Summed in 128 bits, so that a long list of quantities, each within its bound, cannot
    // overflow before the total is checked.
    __int128 sum = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        std::string date;
        Scaled q = 0;
        if (!ReadPair(p[i], date, q))
            return prefix + "的批次“" + c[i] + "”数据格式错误！";
        normPairs.push_back(date + " " + QtyText(q));
        // The same number and date may come more than once and stay separate entries here; the
        // caller adds them up where it compares with the stock.
        keys.emplace_back(c[i], date);
        qtys.push_back(q);
        sum += q;
    }
    // FitsScaled has to come first: it writes `total`, which the second test reads. The sum must
    // keep to the same bound as a single quantity.
    if (!FitsScaled(sum, &total) || total > kQtyBound.max)
        return prefix + "的数量超出范围！";
    codes = JoinCommas(c);
    pairs = JoinCommas(normPairs);
    return {};
}

// The count of one sent line, checked against the stock. Empty on success, else the refusal.
std::string DeriveCount(Db& db, std::int64_t account, std::int64_t depot, int lineNo,
                        const Json& row, CountedLine& l) {
    // The line number is the row's place in the sent form, counted with its skipped rows, so the
    // message points at the row the user sees.
    const std::string prefix = "第" + std::to_string(lineNo) + "行";
    const std::string name = "商品“" + l.cm.name + "”";
    // The serial branch is tested first, so a commodity marked both as serial and as shelf-life is
    // counted by its serial numbers and its batch pairs are not read.
    if (l.cm.imei) {
        const std::vector<std::string> found = CommaEntries(TextOf(row, "TSE_YIMEI"));
        const std::vector<std::string> missing = CommaEntries(TextOf(row, "TSE_KIMEI"));
        std::set<std::string> seen;
        for (const std::string& s : found)
            if (!seen.insert(s).second)
                return name + "的序列号“" + s + "”重复！";
        // A found number must not be in stock already, or it would be counted twice. The counted
        // warehouse is not passed to this look-up, while the missing numbers below are checked
        // against that warehouse.
        std::set<std::string> held;
        for (const SerialStockRow& r :
             HeldSerialStock(db, account, l.commodity, {}, SerialKind::Imei))
            held.insert(r.code);
        for (const std::string& s : found)
            if (held.count(s))
                return name + "的序列号“" + s + "”已在库存中，不能盘盈！";
        std::set<std::string> gone;
        for (const std::string& s : missing) {
            // `seen` still holds the found numbers, so this refuses a number listed as both found
            // and missing as well as one listed as missing twice.
            if (seen.count(s) || !gone.insert(s).second)
                return name + "的序列号“" + s + "”重复！";
            // One piece is kScale in scaled quantities, so anything below it means the number is
            // not held in this warehouse.
            if (SerialStockQty(db, account, l.commodity, depot, SerialKind::Imei, s, "") < kScale)
                return name + "的序列号“" + s + "”不在该仓库的库存中，不能盘亏！";
        }
        // Each serial number stands for exactly one piece: three found and one missing give a gain
        // of 30000 and a loss of 10000, and the common end below makes the difference 20000.
        l.gain = static_cast<Scaled>(found.size()) * kScale;
        l.loss = static_cast<Scaled>(missing.size()) * kScale;
        l.gainCodes = JoinCommas(found);
        l.lossCodes = JoinCommas(missing);
    } else if (l.cm.shelf) {
        std::vector<std::pair<std::string, std::string>> gainKeys, lossKeys;
        std::vector<Scaled> gainQtys, lossQtys;
        if (std::string e =
                ReadBatchSide(prefix, TextOf(row, "TSE_YIMEI"), TextOf(row, "TSE_YShel"),
                              l.gainCodes, l.gainPairs, l.gain, gainKeys, gainQtys);
            !e.empty())
            return e;
        if (std::string e =
                ReadBatchSide(prefix, TextOf(row, "TSE_KIMEI"), TextOf(row, "TSE_KShel"),
                              l.lossCodes, l.lossPairs, l.loss, lossKeys, lossQtys);
            !e.empty())
            return e;
        // Losses are added up per batch before the stock is asked. With 5 in stock, two entries of
        // 3 for the same number and date would each pass alone, but together they need 6 and are
        // refused.
        std::map<std::pair<std::string, std::string>, Scaled> lossOf;
        for (std::size_t i = 0; i < lossKeys.size(); ++i)
            lossOf[lossKeys[i]] += lossQtys[i];
        for (const auto& [key, q] : lossOf)
            if (SerialStockQty(db, account, l.commodity, depot, SerialKind::Batch, key.first,
                               key.second) < q)
                return name + "的批次“" + key.first + "”在该仓库的库存不足，不能盘亏！";
    } else {
        const Json& sent = Member(row, "TSE_PQty");
        // A blank count is refused instead of read as zero, since zero would write off the whole
        // book stock; an empty shelf has to be entered as 0.
        if (Trim(wire::ValueText(sent)).empty())
            return prefix + "没有填写实际数量！";
        const NumberFault f = ReadBounded(sent, kQtyBound, l.counted);
        if (f != NumberFault::None)
            return NumberFaultMessage(f, lineNo, "实际数量", kQtyBound);
        if (l.counted < 0)
            return prefix + "的实际数量不能小于零！";
        // Counted less book, so a shortage is negative: book 10 and counted 8 give -2. Equal
        // figures leave the shown difference blank. The branch returns here because the code after
        // it would derive the count from gain and loss, which are 0 for a plain line.
        l.diff = l.counted - l.sysQty;
        l.shownQty = QtyText(l.counted);
        l.shownDiff = l.diff == 0 ? std::string() : QtyText(l.diff);
        return {};
    }
    // Here the count follows from the differences: book 5 with 2 found and 1 missing gives a
    // difference of 1 and a count of 6. Gain and loss are also stored apart, as a gain and a loss
    // of the same size would cancel out in `diff`.
    l.diff = l.gain - l.loss;
    l.counted = l.sysQty + l.diff;
    l.shownQty = "选择";
    std::string shown;
    if (l.gain != 0)
        shown = "盘盈：" + QtyText(l.gain) + l.cm.baseUnit + "；";
    // With both a gain and a loss the two texts are parted by a line break tag, so the stored text
    // is markup for the form and not a number to parse.
    if (l.loss != 0)
        shown += (shown.empty() ? "" : "<Br>") + std::string("盘亏：") + QtyText(l.loss) +
                 l.cm.baseUnit + "；";
    l.shownDiff = shown;
    return {};
}

bool HasDocuments(const TakeStockRecord& r) {
    // SaveTakeStock refuses to change a record for which this holds: a document already rests on
    // its figures.
    return r.gainDoc > 0 || r.lossDoc > 0;
}

// The count lines of the record query: every commodity of the filters with its book stock.
// Stops when emit returns false; false then.
template <class Emit>
bool ForEachCommodity(Db& db, std::int64_t account, const TakeStockQuery& q, Emit emit) {
    // Query collects the text and the values side by side, so each val call has to follow the text
    // with its question mark. A commodity of 0 and an empty category list add no condition and so
    // match everything in the account.
    Query sql;
    sql.sql(std::string("SELECT ") + kCmCols + " FROM cmmdt WHERE UserCode = ?").val(account);
    if (q.commodity > 0)
        sql.sql(" AND c_ID = ?").val(q.commodity);
    if (!q.categories.empty())
        sql.in("c_Type", q.categories);
    // In code order, which the account's code index gives without a sort.
    sql.sql(" ORDER BY c_Code, c_ID");
    Stmt s(db, sql.text());
    sql.bindTo(s);
    // Rows are handed on while the statement is still open, so the commodities are not gathered in
    // memory first.
    while (s.step())
        if (!emit(s.integer(0), CmOf(s)))
            return false;
    return true;
}

} // namespace

bool ParseTakeStockQuery(const Json& args, TakeStockQuery& out, std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    out.commodity = IntOf(Member(args, "CmmdtID"));
    out.depot = IntOf(Member(args, "DepotID"));
    out.record = IntOf(Member(args, "TSEID"));
    out.date = DateOf(TextOf(args, "SDate"));
    if (out.commodity < 0 || out.record < 0) {
        message = "查询条件格式错误！";
        return false;
    }
    // A stored record can be asked for without a warehouse; the book stock cannot, as it is read
    // for one warehouse.
    if (out.depot <= 0 && out.record == 0) {
        message = "请选择仓库！";
        return false;
    }
    if (out.date.empty())
        out.date = DocumentDate("");
    out.categories = reports::QuotedListItems(TextOf(args, "CmmType"));
    return true;
}

bool WriteTakeStockBookLines(Db& db, std::int64_t account, const TakeStockQuery& query,
                             bool opening, const BlankKeys* blank, RowStream& rows) {
    std::unordered_map<std::int64_t, StockBalance> book;
    if (!opening && query.commodity > 0) {
        // One chain: its balance at the date is kept on its last movement up to then.
        const ChainBalance b =
            ChainBalanceBefore(db, account, query.commodity, query.depot, query.date, kAfterAnyDoc);
        // No movement up to the date leaves the commodity out of the map. That is different from a
        // balance of zero: only a commodity in the map is asked for its last cost further down.
        if (b.line != 0)
            book[query.commodity] = {b.qty, b.value};
    } else {
        // Covers many commodities in one grouped query, and the opening entries even for a single
        // commodity, since the running balance of a chain would mix them with later movements.
        Query sql;
        sql.sql("SELECT commodity_id, SUM(qty), SUM(cost) FROM ledger_move WHERE account_id = ? "
                "AND depot_id = ?")
            .val(account)
            .val(query.depot);
        if (opening) {
            // Only the opening entries.
            sql.sql(" AND doc_id = ?").val(OpeningDoc(db, account));
        } else {
            sql.sql(" AND move_date <= ?").val(query.date);
        }
        if (query.commodity > 0)
            sql.sql(" AND commodity_id = ?").val(query.commodity);
        sql.sql(" GROUP BY commodity_id");
        Stmt s(db, sql.text());
        sql.bindTo(s);
        while (s.step())
            book[s.integer(0)] = {s.integer(1), s.integer(2)};
    }
    const std::string depotName = DepotNameOf(db, account, query.depot);
    return ForEachCommodity(db, account, query, [&](std::int64_t cid, const CmInfo& c) {
        const auto it = book.find(cid);
        // A commodity that is not in the map is still listed, with zero stock, so that goods found
        // without any book stock can be counted.
        const StockBalance b = it == book.end() ? StockBalance{} : it->second;
        {
            // The block ends the life of the RowText before rows.done() is called for the row.
            RowText r(rows.next(), blank);
            WriteLineBase(r, c, cid, query.depot, depotName);
            r.integer("ID", 0).integer("TSE_ID", 0);
            // Commodities without stock but with movements look back for their last cost.
            const Scaled price = it == book.end() || opening
                                     ? AverageOf(b.value, b.qty)
                                     : UnitCostAt(db, account, cid, query.depot, query.date, b);
            r.scaled("I_Qty", b.qty).scaled("Price", price);
            if (opening)
                r.scaled("I_Amount", b.value);
            else
                r.text("S_Qty", c.imei || c.shelf ? "选择" : "").text("I_YK", "");
            for (const char* k : {"YIMEI", "YShel", "KIMEI", "KShel"})
                r.text(k, "");
        }
        // A false result travels through ForEachCommodity, which stops reading, and becomes the
        // result of the whole method.
        return rows.done();
    });
}

std::optional<TakeStockRecord> LoadTakeStock(Db& db, std::int64_t account, std::int64_t id) {
    Stmt q(db, "SELECT ts_date, depot_id, user_id, gain_doc, loss_doc FROM take_stock WHERE "
               "account_id = ? AND ts_id = ?");
    q.bind(1, account).bind(2, id);
    if (!q.step())
        return std::nullopt;
    TakeStockRecord r;
    r.id = id;
    r.date = q.text(0);
    r.depot = q.integer(1);
    r.user = q.integer(2);
    r.gainDoc = q.integer(3);
    r.lossDoc = q.integer(4);
    return r;
}

Json TakeStockRecordLines(Db& db, std::int64_t account, std::int64_t id) {
    Json rows = Json::array();
    Stmt q(db, "SELECT tse_id, commodity_id, depot_id, sys_qty, sys_price, diff, shown_qty, "
               "shown_diff, gain_codes, gain_pairs, loss_codes, loss_pairs FROM take_stock_line "
               "WHERE account_id = ? AND ts_id = ? ORDER BY seq, tse_id");
    q.bind(1, account).bind(2, id);
    // Names are looked up once per warehouse of the record. The commodity itself is loaded per
    // line from its current row, so a renamed one shows its new name beside the book figures
    // stored at the time of the save.
    std::map<std::int64_t, std::string> depotNames;
    while (q.step()) {
        const std::int64_t cid = q.integer(1), depot = q.integer(2);
        if (!depotNames.count(depot))
            depotNames[depot] = DepotNameOf(db, account, depot);
        const CmInfo c = LoadCm(db, account, cid);
        Json r = LineBase(c, cid, depot, depotNames[depot]);
        r["ID"] = id;
        r["TSE_ID"] = q.integer(0);
        r["I_Qty"] = NumberOf(q.integer(3));
        r["Price"] = NumberOf(q.integer(4));
        r["S_Qty"] = q.text(6);
        r["I_YK"] = q.text(7);
        r["YIMEI"] = q.text(8);
        r["YShel"] = q.text(9);
        r["KIMEI"] = q.text(10);
        r["KShel"] = q.text(11);
        rows.push_back(std::move(r));
    }
    return rows;
}

Json TakeStockHead(Db& db, std::int64_t account, std::int64_t id) {
    // A missing record gives a null Json instead of an empty object, so that a caller can tell the
    // two apart.
    const auto r = LoadTakeStock(db, account, id);
    if (!r)
        return Json();
    Json h = Json::object();
    h["TS_ID"] = r->id;
    h["TS_Date"] = r->date;
    h["TS_Deptcd"] = r->depot;
    h["TS_YID"] = r->gainDoc;
    h["TS_KID"] = r->lossDoc;
    h["YDH"] = DocCode(db, account, r->gainDoc);
    h["KDH"] = DocCode(db, account, r->lossDoc);
    h["TS_UserID"] = r->user;
    return h;
}

Outcome SaveTakeStock(Db& db, const Caller& who, const Json& payload, const LogWriter& log) {
    const Json& head = Member(payload, "MainData");
    const Json& rows = Member(payload, "SubData");
    if (!head.is_object() || !rows.is_array())
        return Outcome::Fail("盘点数据格式错误，无法保存！");
    const std::int64_t account = who.account;
    const std::int64_t depot = IntOf(Member(head, "TS_Deptcd"));
    if (depot <= 0 || !DepotKnown(db, account, depot))
        return Outcome::Fail("请选择仓库！");
    if (!Within(who.depots, depot))
        return Outcome::Fail("抱歉，您没有该仓库的权限，请联系管理员！");
    const std::string date = DocumentDate(TextOf(head, "TS_Date"));
    // Opened before the old record is read, so that the checks on it and the writes belong to one
    // transaction. Every refusal in this method returns before the first write to the record or
    // its lines.
    Transaction tx(db);
    std::int64_t id = IntOf(Member(head, "TS_ID"));
    std::optional<TakeStockRecord> old;
    if (id > 0) {
        old = LoadTakeStock(db, account, id);
        if (!old)
            return Outcome::Fail("盘点单不存在，可能已被删除！");
        if (!CanChange(who, old->user))
            return Outcome::Fail(kNotYours);
        // The new warehouse was checked above; the stored one needs its own check, or a user could
        // take over a record of a warehouse outside their rights by sending another one.
        if (!Within(who.depots, old->depot))
            return Outcome::Fail("抱歉，您没有该仓库的权限，请联系管理员！");
        if (HasDocuments(*old))
            return Outcome::Fail("该盘点单已经生成了盈亏单据，不能再修改！");
    }
    std::vector<CountedLine> lines;
    std::set<std::int64_t> seen;
    int lineNo = 0;
    for (const Json& row : rows) {
        // Counted before the skips below, so blank rows of the form are passed over without
        // shifting the numbers in the messages.
        ++lineNo;
        if (!row.is_object())
            continue;
        CountedLine l;
        l.commodity = IntOf(Member(row, "TSE_CID"));
        if (l.commodity <= 0)
            continue;
        l.cm = LoadCm(db, account, l.commodity);
        if (!l.cm.found)
            return Outcome::Fail(UnknownCommodity(l.commodity));
        // A line may leave its warehouse out (0); one that is given must be that of the head,
        // since the book stock is read for the head's warehouse.
        const std::int64_t lineDepot = IntOf(Member(row, "TSE_Deptcd"));
        if (lineDepot != 0 && lineDepot != depot)
            return Outcome::Fail("第" + std::to_string(lineNo) + "行的仓库与盘点仓库不一致！");
        // One line per commodity: two would each be compared with the full book stock and report
        // their differences twice.
        if (!seen.insert(l.commodity).second)
            return Outcome::Fail("商品“" + l.cm.name + "”在盘点单中重复！");
        // Book quantity and cost are read anew from the ledger for the record's date, and those in
        // the sent row are not used. This has to precede DeriveCount, which works from sysQty.
        const ChainBalance b =
            ChainBalanceBefore(db, account, l.commodity, depot, date, kAfterAnyDoc);
        l.sysQty = b.qty;
        l.sysPrice = UnitCostOf(b);
        if (std::string e = DeriveCount(db, account, depot, lineNo, row, l); !e.empty())
            return Outcome::Fail(e);
        lines.push_back(std::move(l));
    }
    if (lines.empty())
        return Outcome::Fail("请输入盘点数据！");
    Json before;
    if (old) {
        // The log wants the record as it was, so it is read before the update and the delete
        // below.
        before = TakeStockHead(db, account, id);
        before["SubData"] = TakeStockRecordLines(db, account, id);
        Stmt up(db, "UPDATE take_stock SET ts_date = ?, depot_id = ?, save_date = ? WHERE "
                    "account_id = ? AND ts_id = ?");
        // The user is left out of the update on purpose of ownership: the record stays with the
        // one who created it, and CanChange goes by that user on the next save.
        up.bind(1, date).bind(2, depot).bind(3, NowText()).bind(4, account).bind(5, id).run();
        Stmt del(db, "DELETE FROM take_stock_line WHERE account_id = ? AND ts_id = ?");
        del.bind(1, account).bind(2, id).run();
    } else {
        id = NextSequenceValue(db, account, "take_stock");
        Stmt ins(db, "INSERT INTO take_stock (account_id, ts_id, ts_date, depot_id, user_id, "
                     "save_date) VALUES (?, ?, ?, ?, ?, ?)");
        ins.bind(1, account).bind(2, id).bind(3, date).bind(4, depot).bind(5, who.user);
        ins.bind(6, NowText()).run();
    }
    Stmt ins(db, "INSERT INTO take_stock_line (account_id, tse_id, ts_id, seq, commodity_id, "
                 "depot_id, sys_qty, sys_price, counted, diff, gain, loss, shown_qty, "
                 "shown_diff, gain_codes, gain_pairs, loss_codes, loss_pairs) VALUES (?, ?, ?, "
                 "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int seq = 0;
    // Lines of a changed record are written afresh with new ids, so a tse_id does not outlast a
    // save. `seq` numbers the accepted lines from 1 in the order sent, without gaps for skipped
    // rows.
    for (const CountedLine& l : lines) {
        ins.bind(1, account).bind(2, NextSequenceValue(db, account, "take_stock_line"));
        ins.bind(3, id).bind(4, ++seq).bind(5, l.commodity).bind(6, depot).bind(7, l.sysQty);
        ins.bind(8, l.sysPrice).bind(9, l.counted).bind(10, l.diff).bind(11, l.gain);
        ins.bind(12, l.loss).bind(13, l.shownQty).bind(14, l.shownDiff).bind(15, l.gainCodes);
        ins.bind(16, l.gainPairs).bind(17, l.lossCodes).bind(18, l.lossPairs).run();
        ins.reset();
    }
    if (log)
        log(kTakeStockKind, id, old ? "修改" : "新增",
            old ? wire::DumpCompact(before) : std::string());
    // The lines are read back from the table, so the answer carries the stored figures and the new
    // line ids.
    return Committed(tx, id, TakeStockRecordLines(db, account, id));
}

bool ParseTakeStockListQuery(const Json& args, TakeStockListQuery& out, std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    out.commodity = IntOf(Member(args, "CmmdtID"));
    out.depot = IntOf(Member(args, "DepotID"));
    if (out.commodity < 0 || out.depot < 0) {
        message = "查询条件格式错误！";
        return false;
    }
    // An empty date leaves that end of the range open, and a commodity or warehouse of 0 sets no
    // filter.
    out.fromDate = DateOf(TextOf(args, "sDate"));
    out.toDate = DateOf(TextOf(args, "eDate"));
    out.categories = reports::QuotedListItems(TextOf(args, "CmmType"));
    return true;
}

bool WriteTakeStockList(Db& db, const Caller& who, const TakeStockListQuery& query,
                        RowStream& rows) {
    // The order agrees with the index take_stock_date (account, date, id), so a page can seek to
    // its start. The id settles the order of records with the same date; without it a page could
    // not tell where among them to go on.
    static const PageOrder kOrder{"t.ts_date", "t.ts_id", /*newestFirst=*/true};
    const DepotNameMap depotNames(db, who.account);
    struct Row {
        std::int64_t id = 0, depot = 0, user = 0, gain = 0, loss = 0;
        std::string date, gainCode{}, lossCode{};
    };
    PageWalk<Row> walk;
    // Runs again for each page, so the filters and the user's rights below are applied to every
    // page and not just the first.
    walk.query = [&](const std::optional<PageKey>& after) {
        Query sql;
        sql.sql("SELECT t.ts_id, t.ts_date, t.depot_id, t.user_id, t.gain_doc, t.loss_doc FROM "
                "take_stock t WHERE t.account_id = ?")
            .val(who.account);
        AddSeek(sql, kOrder, after);
        if (!query.fromDate.empty())
            sql.sql(" AND t.ts_date >= ?").val(query.fromDate);
        if (!query.toDate.empty())
            sql.sql(" AND t.ts_date <= ?").val(query.toDate);
        if (query.depot > 0)
            sql.sql(" AND t.depot_id = ?").val(query.depot);
        // An empty warehouse list of the user means no restriction. It is applied together with
        // the asked warehouse, so asking for one outside the list finds nothing.
        if (!who.depots.empty())
            sql.in("t.depot_id", who.depots);
        // Neither the main user nor one allowed to see others' records is limited here; anyone
        // else gets their own records only.
        if (!who.isMain && !who.seeOthers)
            sql.sql(" AND t.user_id = ?").val(who.user);
        // EXISTS keeps a record to one row however many of its lines match, where a plain join
        // would repeat it and upset the paging. Given both filters, one and the same line has to
        // meet them.
        if (query.commodity > 0 || !query.categories.empty()) {
            sql.sql(" AND EXISTS (SELECT 1 FROM take_stock_line l JOIN cmmdt c ON c.c_ID = "
                    "l.commodity_id AND c.UserCode = l.account_id WHERE l.account_id = "
                    "t.account_id AND l.ts_id = t.ts_id");
            if (query.commodity > 0)
                sql.sql(" AND l.commodity_id = ?").val(query.commodity);
            if (!query.categories.empty())
                sql.in("c.c_Type", query.categories);
            sql.sql(")");
        }
        AddPage(sql, kOrder);
        return sql;
    };
    walk.read = [](const Stmt& s, Row& r) {
        // The values follow the order of the members of Row, not of the SELECT: the date is column
        // 1 but stands last, after the five numbers.
        r = {s.integer(0), s.integer(2), s.integer(3), s.integer(4), s.integer(5), s.text(1)};
        return true;
    };
    // The numbers of the page's gain and loss documents in one statement.
    walk.complete = [&](Page<Row>& page) {
        std::vector<std::int64_t> docs;
        for (const Row& r : page.rows)
            for (std::int64_t d : {r.gain, r.loss})
                if (d > 0)
                    docs.push_back(d);
        // A page without linked documents keeps its blank codes and is spared the query, which
        // would have an empty list of ids.
        if (docs.empty())
            return;
        std::map<std::int64_t, std::string> codes;
        Query dq;
        dq.sql("SELECT doc_id, code FROM ledger_doc WHERE account_id = ?")
            .val(who.account)
            .in("doc_id", docs);
        EachRow(db, dq, [&](const Stmt& d) { codes[d.integer(0)] = d.text(1); });
        const auto codeOf = [&](std::int64_t doc) {
            // A document id without a row in ledger_doc shows a blank number while its id still
            // goes out.
            const auto it = codes.find(doc);
            return it == codes.end() ? std::string() : it->second;
        };
        for (Row& r : page.rows) {
            r.gainCode = codeOf(r.gain);
            r.lossCode = codeOf(r.loss);
        }
    };
    walk.write = [&](const Row& p) {
        RowText r(rows.next());
        r.integer("TS_ID", p.id).text("TS_Date", p.date).text("d_dname", depotNames(p.depot));
        r.text("YDH", p.gainCode).text("KDH", p.lossCode);
        r.integer("YID", p.gain).integer("KID", p.loss).integer("TS_UserID", p.user);
    };
    return WalkPages(db, rows, kOrder, walk);
}

Json ListTakeStock(Db& db, const Caller& who, const TakeStockListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteTakeStockList(db, who, query, rows); });
}

std::string LinkTakeStock(Db& db, std::int64_t account, std::int64_t docId, int kind,
                          std::int64_t tsId, const std::vector<std::int64_t>& lineDepots) {
    // Comes first so that saving a document again does not trip over its own earlier link in the
    // check below, and so that a document saved without a record loses its old one. When a refusal
    // is returned the old link is already cleared, so undoing that is left to the caller.
    UnlinkTakeStock(db, account, docId);
    if (tsId <= 0)
        return {};
    if (kind != 10002 && kind != 10005)
        return "只有盘盈入库和盘亏出库单可以关联盘点单！";
    const auto r = LoadTakeStock(db, account, tsId);
    if (!r)
        return "关联的盘点单不存在，可能已被删除！";
    // The counted differences hold for the record's warehouse alone, so every line of the document
    // must be in it.
    for (std::int64_t d : lineDepots)
        if (d != r->depot)
            return "单据的仓库与盘点单的仓库不一致！";
    const bool gain = kind == 10002;
    // The document's own link was removed at the start, so an id still found here is that of
    // another document. A record takes one gain and one loss document, independently of each
    // other.
    if ((gain ? r->gainDoc : r->lossDoc) > 0)
        return gain ? "已经生成了盘盈单，不能重复！" : "已经生成了盘亏单，不能重复！";
    Stmt up(db, gain ? "UPDATE take_stock SET gain_doc = ? WHERE account_id = ? AND ts_id = ?"
                     : "UPDATE take_stock SET loss_doc = ? WHERE account_id = ? AND ts_id = ?");
    up.bind(1, docId).bind(2, account).bind(3, tsId).run();
    return {};
}

void UnlinkTakeStock(Db& db, std::int64_t account, std::int64_t docId) {
    // Both columns are cleared since the document's kind is not known here. A document without a
    // link matches no row, and a record cleared in both columns can be edited again.
    Stmt a(db, "UPDATE take_stock SET gain_doc = 0 WHERE account_id = ? AND gain_doc = ?");
    a.bind(1, account).bind(2, docId).run();
    Stmt b(db, "UPDATE take_stock SET loss_doc = 0 WHERE account_id = ? AND loss_doc = ?");
    b.bind(1, account).bind(2, docId).run();
}

Outcome SaveOpeningStock(Db& db, const Caller& who, const Json& rows, const LogWriter& log) {
    if (!rows.is_array())
        return Outcome::Fail("期初数据格式错误，无法保存！");
    const std::int64_t account = who.account;
    struct Entry {
        std::int64_t commodity, depot;
        Scaled qty, amount;
        std::string date;
    };
    std::vector<Entry> entries;
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    int lineNo = 0;
    for (const Json& row : rows) {
        ++lineNo;
        if (!row.is_object())
            continue;
        const std::string prefix = "第" + std::to_string(lineNo) + "行";
        // The braces fill commodity, depot, qty, amount and date in the order Entry declares them;
        // quantity and amount start at 0 and are read further down.
        Entry e{IntOf(Member(row, "I_CmID")), IntOf(Member(row, "I_Deptcd")), 0, 0,
                DateOf(TextOf(row, "MinDate"))};
        if (e.commodity <= 0)
            continue;
        const CmInfo c = LoadCm(db, account, e.commodity);
        if (!c.found)
            return Outcome::Fail(UnknownCommodity(e.commodity));
        // Serial and shelf-life goods need their numbers or batches, which an opening entry has no
        // place for.
        if (c.imei || c.shelf)
            return Outcome::Fail("商品“" + c.name +
                                 "”是序列号或保质期商品，请在入库中录入期初库存！");
        if (e.depot <= 0 || !DepotKnown(db, account, e.depot))
            return Outcome::Fail(prefix + "的仓库不存在，无法保存！");
        if (!Within(who.depots, e.depot))
            return Outcome::Fail("抱歉，您没有该仓库的权限，请联系管理员！");
        if (e.date.empty())
            return Outcome::Fail(prefix + "的期初日期错误！");
        if (NumberFault f = ReadBounded(Member(row, "I_Qty"), kQtyBound, e.qty);
            f != NumberFault::None)
            return Outcome::Fail(NumberFaultMessage(f, lineNo, "库存数量", kQtyBound));
        if (NumberFault f = ReadBounded(Member(row, "I_Amount"), kAmountBound, e.amount);
            f != NumberFault::None)
            return Outcome::Fail(NumberFaultMessage(f, lineNo, "库存金额", kAmountBound));
        if (e.qty < 0 || e.amount < 0)
            return Outcome::Fail(prefix + "的库存数量和金额不能小于零！");
        // With no quantity there is nothing to carry the amount. An entry of zero for both is
        // accepted and removes the one stored before.
        if (e.qty == 0 && e.amount != 0)
            return Outcome::Fail(prefix + "的库存数量为零时金额也必须为零！");
        // The replacement below works per commodity and warehouse, from entries read once; a
        // second entry for the same pair would be added beside the first instead of replacing it.
        if (!seen.insert({e.commodity, e.depot}).second)
            return Outcome::Fail("商品“" + c.name + "”在期初数据中重复！");
        entries.push_back(e);
    }
    if (entries.empty())
        return Outcome::Fail("请输入期初数据！");
    Transaction tx(db);
    std::int64_t doc = OpeningDoc(db, account);
    // The document is created on the first save and reused later. Its series and code are fixed,
    // so the unique index on account, series and code refuses a second one.
    if (doc == 0) {
        doc = NextSequenceValue(db, account, "document");
        Stmt ins(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, code, "
                     "doc_date, user_id, save_date, head) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ins.bind(1, account).bind(2, doc).bind(3, std::string(kOpenFamily)).bind(4, kOpeningKind);
        ins.bind(5, kOpeningKind).bind(6, std::string("期初库存")).bind(7, entries.front().date);
        ins.bind(8, who.user).bind(9, NowText()).bind(10, std::string("{}")).run();
    }
    // The stored entries, read once: looked up per entry, each would walk the whole document.
    struct Stored {
        std::int64_t line = 0;
        std::string date;
        std::int64_t qty = 0, cost = 0;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<Stored>> stored;
    {
        // Takes own_cost and not cost: that is the amount as it was entered, while cost is the
        // movement's effect on the stock value and may differ from it.
        Stmt q(db, "SELECT commodity_id, depot_id, line_id, move_date, qty, own_cost FROM "
                   "ledger_move WHERE account_id = ? AND doc_id = ? ORDER BY commodity_id, "
                   "depot_id, move_date, line_id");
        q.bind(1, account).bind(2, doc);
        while (q.step())
            stored[{q.integer(0), q.integer(1)}].push_back(
                {q.integer(2), q.text(3), q.integer(4), q.integer(5)});
    }
    Json before = Json::array();
    // Only the pairs of commodity and warehouse that were sent are replaced; other opening entries
    // of the account stay as they are.
    for (const Entry& e : entries) {
        std::string from = e.date;
        if (const auto it = stored.find({e.commodity, e.depot}); it != stored.end()) {
            std::vector<std::int64_t> oldLines;
            for (const Stored& m : it->second) {
                oldLines.push_back(m.line);
                // The recomputation must start at the earlier of the old and new dates. If an
                // entry moves from 5 January to 1 March, the balances between the two lose its
                // quantity, so starting in March would leave them wrong.
                from = std::min(from, m.date);
                before.push_back({{"I_CmID", e.commodity},
                                  {"I_Deptcd", e.depot},
                                  {"MinDate", m.date},
                                  {"I_Qty", NumberOf(m.qty)},
                                  {"I_Amount", NumberOf(m.cost)}});
            }
            // A ledger line and its movement share the line id, and both must go, or the stock
            // would keep a movement without a line.
            for (std::int64_t line : oldLines) {
                Stmt dm(db, "DELETE FROM ledger_move WHERE account_id = ? AND line_id = ?");
                dm.bind(1, account).bind(2, line).run();
                Stmt dl(db, "DELETE FROM ledger_line WHERE account_id = ? AND line_id = ?");
                dl.bind(1, account).bind(2, line).run();
            }
        }
        // A quantity of zero writes nothing back, so such an entry just deletes what was stored.
        if (e.qty > 0) {
            const std::int64_t line = NextSequenceValue(db, account, "document_line");
            Json body = {{"I_CmID", e.commodity},
                         {"I_Deptcd", e.depot},
                         {"I_Qty", NumberOf(e.qty)},
                         {"I_Amount", NumberOf(e.amount)},
                         {"MinDate", e.date}};
            Stmt il(db, "INSERT INTO ledger_line (account_id, line_id, doc_id, seq, commodity_id, "
                        "depot_id, qty, amount, body) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?)");
            il.bind(1, account).bind(2, line).bind(3, doc).bind(4, e.commodity).bind(5, e.depot);
            il.bind(6, e.qty).bind(7, e.amount).bind(8, wire::DumpCompact(body)).run();
            Stmt mv(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                        "depot_id, move_date, qty, cost, at_average, own_cost) VALUES (?, ?, ?, "
                        "?, ?, ?, ?, ?, 0, ?)");
            // at_average is 0 because the entry brings its own cost. The amount is written as both
            // cost and own_cost.
            mv.bind(1, account).bind(2, line).bind(3, doc).bind(4, e.commodity).bind(5, e.depot);
            mv.bind(6, e.date).bind(7, e.qty).bind(8, e.amount).bind(9, e.amount).run();
        }
        // Runs after the old rows are gone and the new one is in, and also for an entry of zero,
        // whose removal changes the later balances too. A refusal here comes after writes and
        // returns without Committed.
        if (std::string r = RecomputeStockFrom(db, account, e.commodity, e.depot, from, 0);
            !r.empty())
            return Outcome::Fail(r);
    }
    {
        Stmt up(db, "UPDATE ledger_doc SET doc_date = ?, save_date = ? WHERE account_id = ? AND "
                    "doc_id = ?");
        // The document takes the date of the first entry sent; the movements keep the dates of
        // their own entries, and those are what the stock goes by.
        up.bind(1, entries.front().date).bind(2, NowText()).bind(3, account).bind(4, doc).run();
    }
    // `before` holds the replaced entries of the sent pairs and is an empty array when none of
    // them was stored.
    if (log)
        log(kOpeningKind, doc, "修改", wire::DumpCompact(before));
    return Committed(tx, doc, Json::array());
}

} // namespace store::ledger
