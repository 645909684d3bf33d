/*
 * Saves, reads, deletes and lists orders and stock documents, and keeps what follows from them:
 * movements with costs, serial and batch stock, partners' open items, cash entries and running
 * numbers. Saving a stock document again first takes back its stored effect, then writes the new
 * lines and movements, and RecomputeAll costs each touched commodity and warehouse from the
 * earliest change on. Orders make no movements; received quantities and used deposits are summed
 * from the stock documents that name them. A refusal returns before Committed, so the transaction
 * ends without its commit.
 */
#include "Ledger.h"
#include "LedgerInternal.h"
#include "ListPages.h"
#include "StockRowCache.h"
#include "TakeStock.h"

#include "store/Accounts.h"
#include "store/CacheStore.h"
#include "store/MasterLists.h"
#include "store/PriceStore.h"
#include "store/ReportRows.h"
#include "store/SerialStock.h"
#include "wire/TextRules.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

namespace store::ledger {

// --- shared with the finance documents ---------------------------------------------------------

std::string Trim(const std::string& s) {
    return TrimText(s);
}

// A text that does not parse gives the same null as the text "null", so a caller cannot tell the
// two apart. ObjectOfText turns both into an empty object.
Json ParseText(const std::string& text) {
    wire::ParseResult r = wire::ParseLenient(text);
    return r.ok ? r.value : Json();
}

// LoadDoc and LoadLines read heads and bodies through this, so code that sets members on them
// finds an object even when the stored text holds something else.
Json ObjectOfText(const std::string& text) {
    Json v = ParseText(text);
    return v.is_object() ? v : Json::object();
}

// For readers that want a few members of a large head, such as the stock list with its six keys.
// As with ObjectOfText, a text that is no object gives an empty one, and members then read as
// absent.
Json MembersOfText(std::string_view text, const std::vector<std::string_view>& keys) {
    wire::ParseResult r = wire::ParseLenientMembers(text, keys);
    return r.ok && r.value.is_object() ? std::move(r.value) : Json::object();
}

const char* KindText(BalanceKind k) {
    return k == BalanceKind::Receivable ? "receivable" : "payable";
}

// An owner of 0 means the document belongs to nobody in particular, and each user of the account
// may change it. CanSee follows the same rule with the flag for seeing others' documents.
bool CanChange(const Caller& who, std::int64_t owner) {
    return who.isMain || who.editOthers || owner == who.user || owner == 0;
}

// The payload's flag counts only when it is a real JSON boolean. Sent as a number or a text it is
// passed over, and the head's own flag decides, which has to read as exactly 1.
bool AuditFlag(const Json& payload, const Json& head, const char* headKey) {
    const Json& sent = Member(payload, "IsAuditing");
    return sent.is_boolean() ? sent.get<bool>() : IntOf(Member(head, headKey)) == 1;
}

// Auditing wins over the other two: a new document that is saved audited is logged as 审核 and not
// as 新增.
const char* SaveAction(bool audit, bool existed) {
    return audit ? "审核" : (existed ? "修改" : "新增");
}

void DeleteDocumentRow(Db& db, std::int64_t account, std::int64_t docId) {
    Stmt del(db, "DELETE FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
    del.bind(1, account).bind(2, docId).run();
}

// Saves, deletes and audit lifts all end in this commit. The outcome is filled first, so nothing
// but the return follows the commit.
Outcome Committed(Transaction& tx, std::int64_t docId, Json doc) {
    Outcome o;
    o.ok = true;
    o.docId = docId;
    o.doc = std::move(doc);
    tx.commit();
    return o;
}

// The log entry is written before the commit, while the transaction is still open. A null `before`
// stands for a new document and is logged as an empty text instead of the word null.
Outcome LoggedSave(Transaction& tx, const LogWriter& log, int kind, std::int64_t id, bool audit,
                   bool existed, const Json& before, Json stored) {
    if (log)
        log(kind, id, SaveAction(audit, existed),
            before.is_null() ? std::string() : wire::DumpCompact(before));
    return Committed(tx, id, std::move(stored));
}

Outcome LoggedSave(Db& db, std::int64_t account, Transaction& tx, const LogWriter& log, int kind,
                   std::int64_t id, bool audit, bool existed, const Json& before, DocReader read) {
    // The reply is read once the save is stored, outside the writers' turn: it shows the
    // document as stored and need not be atomic with the save.
    Outcome o = LoggedSave(tx, log, kind, id, audit, existed, before, Json());
    o.doc = read(db, account, id);
    return o;
}

// Takes the first ten characters after trimming, so "2024-05-06 13:20" gives "2024-05-06". The
// test is of the shape, eight digits and two dashes, not of the calendar. Anything else gives an
// empty text, which callers read as no date.
std::string DateOf(const std::string& text) {
    const std::string t = Trim(text).substr(0, 10);
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return {};
    for (size_t i = 0; i < 10; ++i)
        if (i != 4 && i != 7 && (t[i] < '0' || t[i] > '9'))
            return {};
    // These two values have the right shape but are placeholders for a date that was not entered,
    // so they count as none.
    if (t == "1900-01-01" || t == "0000-00-00")
        return {};
    return t;
}

// A bound that was not sent stays empty and leaves that side open. A bound that was sent but does
// not read as a date refuses the period, and that includes the placeholders DateOf drops:
// "1900-01-01" gives false here, not an open side.
bool ReadListPeriod(const Json& args, std::string& from, std::string& to) {
    for (auto [key, date] : {std::pair{"sDate", &from}, std::pair{"eDate", &to}}) {
        const std::string sent = Trim(TextOf(args, key));
        *date = DateOf(sent);
        if (!sent.empty() && date->empty())
            return false;
    }
    return true;
}

// An empty list means the user is bound to no warehouse and may use all of them; it does not mean
// that none is allowed.
bool Within(const std::vector<std::int64_t>& bound, std::int64_t depot) {
    return bound.empty() || std::find(bound.begin(), bound.end(), depot) != bound.end();
}

bool CanSee(const Caller& who, std::int64_t owner) {
    return who.isMain || who.seeOthers || owner == who.user || owner == 0;
}

// The values of the `family` column. Several statements below spell 'stock' and 'order' out in
// their SQL, so a changed text has to change there too.
constexpr const char* kOrder = "order";
constexpr const char* kStock = "stock";

std::string Today() {
    return NowText().substr(0, 10);
}

// The settlement account's value: the part before the first blank.
std::string AccountValue(const std::string& text) {
    // "A01 Cash" gives "A01". Without a blank, find returns npos and substr keeps the whole text.
    // PutCash stores this form and SettlementAccountBalance cuts its argument the same way, so the
    // two match.
    const std::string t = Trim(text);
    return t.substr(0, t.find(' '));
}

// The sign of the stock movement: 1 for goods coming in (10002, 10006), -1 for goods going out
// (10003, 10005). 0 marks a kind that is no stock document, which is how IsStockKind tells them
// apart.
int Direction(int reCode) {
    switch (reCode) {
    case 10002:
    case 10006:
        return 1;
    case 10003:
    case 10005:
        return -1;
    default:
        return 0;
    }
}

bool IsPurchaseOrder(int k) {
    return k == 10001 || k == 10018;
}
bool IsSalesOrder(int k) {
    return k == 10004 || k == 10019;
}
// True for the purchase side, not for goods coming in: 10003 belongs here although Direction gives
// it -1, and 10006 does not although its goods come in. Payable or receivable follows this test;
// the movement's sign follows Direction.
bool IsStockIn(int k) {
    return k == 10002 || k == 10003;
}

// --- master data the replies carry -----------------------------------------------------------

Commodity LoadCommodity(Db& db, std::int64_t account, std::int64_t id) {
    // The column numbers below follow the order of the SELECT, so a column added in the middle
    // shifts all that follow it. An unknown commodity comes back with `found` false, which the
    // saves refuse and the readers tolerate.
    Commodity c;
    Stmt q(db, "SELECT c_Name, c_PrVal, c_isPrp, c_spec, c_Shel, c_isUnt, c_isShel, c_isIMEI, "
               "c_prpList, c_dDepot, c_Units, c_UnitsB, c_enUnt, c_lowPrice, c_UnitsBase, "
               "c_Code FROM cmmdt WHERE UserCode = ? AND c_ID = ?");
    q.bind(1, account).bind(2, id);
    if (!q.step())
        return c;
    c.found = true;
    Json& k = c.keys;
    k["c_ID"] = id;
    k["c_Name"] = q.text(0);
    k["c_PrVal"] = q.text(1);
    k["c_isPrp"] = q.integer(2);
    k["c_spec"] = q.text(3);
    k["c_Shel"] = q.integer(4);
    k["c_isUnt"] = q.integer(5);
    k["c_isShel"] = q.integer(6);
    k["c_isIMEI"] = q.integer(7);
    k["c_prpValues"] = q.text(8);
    k["c_dDepot"] = q.text(9);
    k["c_Units"] = q.text(10);
    k["c_UnitsB"] = q.text(11);
    k["c_enUnt"] = q.text(12);
    // The column holds the scaled integer. It becomes an ordinary number for the client, and
    // BelowLowPrice scales it back through ScaledOf.
    k["c_lowPrice"] = NumberOf(q.integer(13));
    k["c_UnitsBase"] = q.text(14);
    k["c_Code"] = q.text(15);
    c.shelf = q.integer(6) == 1;
    c.imei = q.integer(7) == 1;
    c.units = q.text(10);
    c.baseUnit = Trim(q.text(14));
    return c;
}

std::string NameOf(const Commodity& c) {
    return wire::ValueText(Member(c.keys, "c_Name"));
}

// The current master data is laid over the stored row, so a renamed commodity shows its new name
// on old documents. When the commodity is gone, c_ID is still set from the line so that the row
// keeps naming it.
void PutCommodityKeys(Json& row, const Commodity& c, std::int64_t id) {
    for (const auto& [k, v] : c.keys.items())
        row[k] = v;
    if (!c.found)
        row["c_ID"] = id;
}

// Also fills `l.commodity`, which the caller relies on when this returns true. Rows marked DEL,
// rows without a commodity and entries that are no objects are passed over without a message.
bool TakesStockLine(const Json& row, LineRow& l) {
    if (!row.is_object() || TextOf(row, "SRE_IsDell") == "DEL")
        return false;
    l.commodity = IntOf(Member(row, "SRE_CmID"));
    return l.commodity > 0;
}

std::string UnknownCommodity(std::int64_t id) {
    return "商品不存在（编号 " + std::to_string(id) + "），无法保存！";
}

// Needs `l.qty` to hold the base quantity already. Three serials call for 3 x 10000 = 30000 there,
// so a line of 2.5 fits no number of serials. On success the codes are stored again joined by
// commas, the form MoveSerials splits.
std::string JoinLineSerials(const Commodity& c, LineRow& l) {
    const auto serials = SplitCodeList(l.codes, true);
    if (serials.empty())
        return "商品“" + NameOf(c) + "”需要序列号！";
    if (static_cast<Scaled>(serials.size()) * kScale != l.qty)
        return "商品“" + NameOf(c) + "”的序列号个数与数量不一致！";
    l.codes = JoinText(serials, ',');
    return {};
}

std::string DepotNames(Db& db, std::int64_t account, const std::vector<std::int64_t>& depots) {
    return JoinFirstSeen(depots, [&](std::int64_t d) { return DepotName(db, account, d); });
}

// The commas at both ends let a name be found whole as ",name,", so that a warehouse A is not
// found inside AB. A document without lines gives a single comma.
std::string HeadDepotList(Db& db, std::int64_t account, const std::vector<LineRow>& lines) {
    std::vector<std::int64_t> depots;
    for (const LineRow& l : lines)
        depots.push_back(l.depot);
    return lines.empty() ? std::string(",") : "," + DepotNames(db, account, depots) + ",";
}

// The columns are written over the members of the stored head, so the reply shows what the row
// says even where the head text holds something else for the same key.
Json StockHeadReply(const DocRow& d) {
    Json r = d.head;
    r["SR_ID"] = d.id;
    r["SR_Code"] = d.code;
    r["SR_ReCode"] = std::to_string(d.reCode);
    r["SR_Auditing"] = d.auditing;
    r["SR_AudDate"] = d.audDate;
    r["SR_UserID"] = d.user;
    r["SR_SaveDate"] = d.saveDate;
    return r;
}

// What a line says of its goods, each read within its bound and checked against the others.
struct LineFigures {
    Scaled qty = 0;     // in the line's unit, above 0
    Scaled baseQty = 0; // in the commodity's base unit, from the unit's factor
    Scaled price = 0;   // per line unit, not below 0
    Scaled amount = 0;  // not below 0, within the price's rounding of quantity x price
    Scaled taxRate = 0; // per cent, 0 to 100
};

// Orders and stock documents send the same figures under different names. These tables let
// ReadLineFigures apply one set of rules to both.
struct LineKeys {
    const char* qty;
    const char* unit;
    const char* price;
    const char* amount;
    const char* taxRate;
};
constexpr LineKeys kStockKeys{"SRE_Qty", "SRE_CmUnt", "SRE_Price", "SRE_Amount", "SRE_Tax"};
constexpr LineKeys kOrderKeys{"oe_SL", "oe_Unit", "oe_DJ", "oe_JE", "oe_Taxrate"};

std::string LinePrefix(int line) {
    return "第" + std::to_string(line) + "行";
}

// Reads a field within its bound; the refusal naming the line and the field, else empty.

std::string ReadField(const Json& obj, const char* key, const NumberBound& bound, int line,
                      const char* field, Scaled& out) {
    const NumberFault f = ReadBounded(Member(obj, key), bound, out);
    return f == NumberFault::None ? std::string() : NumberFaultMessage(f, line, field, bound);
}

// The head's discount ratio as read, when the head has one; the refusal otherwise.
static std::string KeepDiscountRatio(Json& head, const char* key) {
    // A head without the key gets none added. The ratio is checked and kept for display; the saves
    // compute their totals from the discount amount. It writes into `head`, so it has to run on
    // the copy that will be stored.
    if (!head.contains(key))
        return {};
    Scaled ratio = 0;
    if (std::string e = ReadField(head, key, kRateBound, 0, "折扣比率", ratio); !e.empty())
        return e;
    if (ratio < 0)
        return "折扣比率不能小于零！";
    head[key] = NumberOf(ratio);
    return {};
}

// The order of the checks matters: the bounds come first, then the signs, and only then the
// comparison of amount and price, which needs a quantity above zero. The amount is kept as sent,
// and the base quantity is worked out here from the unit. `out` is complete only when the returned
// text is empty.
std::string ReadLineFigures(const Json& row, const LineKeys& keys, int line, const Commodity& c,
                            LineFigures& out) {
    for (const auto& [key, bound, field, target] :
         {std::tuple{keys.qty, kQtyBound, "数量", &out.qty},
          std::tuple{keys.price, kPriceBound, "单价", &out.price},
          std::tuple{keys.amount, kAmountBound, "金额", &out.amount},
          std::tuple{keys.taxRate, kRateBound, "税率", &out.taxRate}})
        if (std::string e = ReadField(row, key, bound, line, field, *target); !e.empty())
            return e;
    if (out.taxRate < 0)
        return LinePrefix(line) + "税率不能小于零！";
    if (out.qty <= 0)
        return LinePrefix(line) + "数量必须大于零！";
    if (out.price < 0)
        return LinePrefix(line) + "单价不能小于零！";
    if (out.amount < 0)
        return LinePrefix(line) + "金额不能小于零！";
    if (!AmountFitsPrice(out.qty, out.price, out.amount))
        return LinePrefix(line) + "金额与数量乘以单价不符！";
    Scaled factor = kScale;
    const std::string unit = TextOf(row, keys.unit);
    if (!UnitFactor(c.units, c.baseUnit, unit, factor))
        return LinePrefix(line) + "的单位“" + Trim(unit) + "”不是商品“" + NameOf(c) +
               "”的计量单位！";
    // Example: 2 units of 12 base units each are 20000 x 120000 / 10000 = 240000, that is 24 in
    // the base unit. Price and amount stay in terms of the line's own unit.
    out.baseQty = MulDiv(out.qty, factor, kScale);
    // The range is tested again because the factor can carry a valid quantity out of it, upwards
    // or down to nothing: 0.0001 at a factor of 0.1 is 1 x 1000 / 10000, which rounds to 0.
    if (out.baseQty <= 0 || out.baseQty > kQtyBound.max)
        return LinePrefix(line) + "数量超出范围！";
    return {};
}

std::string DepotName(Db& db, std::int64_t account, std::int64_t depot) {
    Stmt q(db, "SELECT d_dname FROM depot WHERE UserCode = ? AND d_ID = ?");
    q.bind(1, account).bind(2, depot);
    return q.step() ? q.text(0) : std::string();
}

// The warehouses of a document's lines by their current names, ",a,b,": a renamed warehouse
// shows and filters under its new name, since lines refer to warehouses by id.
bool DepotExists(Db& db, std::int64_t account, std::int64_t depot) {
    Stmt q(db, "SELECT 1 FROM depot WHERE UserCode = ? AND d_ID = ?");
    q.bind(1, account).bind(2, depot);
    return q.step();
}

// Staff and partners are rows of the same table, and NameOfPartner uses this function for
// partners. An id of 0 or below means none was chosen and is not looked up.
std::string StaffName(Db& db, std::int64_t account, std::int64_t staff) {
    if (staff <= 0)
        return {};
    Stmt q(db, "SELECT CU_Name FROM t_customer WHERE UserCode = ? AND CU_ID = ?");
    q.bind(1, account).bind(2, staff);
    return q.step() ? q.text(0) : std::string();
}

// --- stored documents --------------------------------------------------------------------------

std::optional<DocRow> LoadDoc(Db& db, std::int64_t account, std::int64_t id) {
    // The id is looked up without regard to the family, because orders and stock documents draw
    // their ids from one sequence. Callers therefore test `family` themselves or go through
    // OfFamily before they use the row.
    Stmt q(db, "SELECT family, recode, series, code, doc_date, partner_id, user_id, save_date, "
               "aud_date, auditing, order_id, amount, deposit, paym, cash_account, head, state, "
               "staff_id, advance_item FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
    q.bind(1, account).bind(2, id);
    if (!q.step())
        return std::nullopt;
    DocRow d;
    d.id = id;
    d.family = q.text(0);
    d.reCode = static_cast<int>(q.integer(1));
    d.series = static_cast<int>(q.integer(2));
    d.code = q.text(3);
    d.date = q.text(4);
    d.partner = q.integer(5);
    d.user = q.integer(6);
    d.saveDate = q.text(7);
    d.audDate = q.text(8);
    d.auditing = static_cast<int>(q.integer(9));
    d.orderId = q.integer(10);
    d.amount = q.integer(11);
    d.deposit = q.integer(12);
    d.paym = q.integer(13);
    d.cashAccount = q.text(14);
    d.head = ObjectOfText(q.text(15));
    d.state = q.text(16);
    d.staff = q.integer(17);
    d.advanceItem = q.integer(18);
    return d;
}

std::vector<LineRow> LoadLines(Db& db, std::int64_t account, std::int64_t docId) {
    std::vector<LineRow> out;
    // Sorting by `seq` gives the lines back in the order they were saved in, and the line id
    // settles equal numbers.
    Stmt q(db, "SELECT line_id, seq, commodity_id, depot_id, qty, amount, order_line_id, codes, "
               "prod_date, body FROM ledger_line WHERE account_id = ? AND doc_id = ? ORDER BY "
               "seq, line_id");
    q.bind(1, account).bind(2, docId);
    while (q.step()) {
        LineRow l;
        l.id = q.integer(0);
        l.seq = static_cast<int>(q.integer(1));
        l.commodity = q.integer(2);
        l.depot = q.integer(3);
        l.qty = q.integer(4);
        l.amount = q.integer(5);
        l.orderLine = q.integer(6);
        l.codes = q.text(7);
        l.prodDate = q.text(8);
        l.body = ObjectOfText(q.text(9));
        out.push_back(std::move(l));
    }
    return out;
}

bool CodeTaken(Db& db, std::int64_t account, int series, const std::string& code,
               std::int64_t exceptDoc) {
    // A number is unique within its series and account. `exceptDoc` lets a document keep its own
    // number when it is saved again; -1 matches no document, so every use of the code counts.
    Stmt q(db, "SELECT doc_id FROM ledger_doc WHERE account_id = ? AND series = ? AND code = ?");
    q.bind(1, account).bind(2, series).bind(3, code);
    return q.step() && q.integer(0) != exceptDoc;
}

// --- numbering ---------------------------------------------------------------------------------

struct NumberRule {
    std::string prefix;
    // The least width, filled with zeros on the left. A longer number is not cut.
    int digits = 4;
};

// The built-in prefix of the series, or "NO" for one not in the table, unless sys_recordno holds a
// better one. Its prefix counts up to the first colon ("AB:x" gives "AB"), and an empty one keeps
// the default. A digit count outside 3 to 12 is ignored, so the width stays 4.
NumberRule RuleFor(Db& db, int series) {
    static const std::map<int, const char*> defaults = {
        {10001, "CD"}, {10004, "XD"}, {10002, "JR"}, {10003, "JT"}, {10005, "XC"}, {10006, "XT"},
        {10007, "DB"}, {10010, "TZ"}, {10022, "ZZ"}, {10023, "CX"}, {10011, "FK"}, {10012, "SK"},
        {10030, "QS"}, {10031, "QF"}, {10032, "ZJ"}, {10026, "HX"}};
    NumberRule r;
    const auto d = defaults.find(series);
    r.prefix = d != defaults.end() ? d->second : "NO";
    Stmt q(db, "SELECT re_prefix, re_tableCode FROM sys_recordno WHERE re_code = ?");
    q.bind(1, series);
    if (q.step()) {
        const std::string p = Trim(q.text(0));
        const std::string cut = p.substr(0, p.find(':'));
        if (!cut.empty())
            r.prefix = cut;
        const std::int64_t digits = q.integer(1);
        if (digits >= 3 && digits <= 12)
            r.digits = static_cast<int>(digits);
    }
    return r;
}

// With the prefix CD and 4 digits, 7 becomes CD0007 and 12345 becomes CD12345.
std::string Format(const NumberRule& r, std::int64_t n) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < r.digits)
        digits.insert(0, r.digits - digits.size(), '0');
    return r.prefix + digits;
}

// The running number of a code of the rule, 0 when the code is not of that form.
std::int64_t RunningNumber(const NumberRule& r, const std::string& code) {
    if (code.size() <= r.prefix.size() || code.compare(0, r.prefix.size(), r.prefix) != 0)
        return 0;
    const std::string tail = code.substr(r.prefix.size());
    // At most 15 digits pass, which keeps stoll within the 64-bit range. For the prefix CD,
    // "CD0012" gives 12, while "CD12A" gives 0 and leaves the counter alone.
    if (tail.size() > 15 || tail.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(tail);
}

std::int64_t LastNumber(Db& db, std::int64_t account, int series) {
    Stmt q(db, "SELECT last_no FROM ledger_docno WHERE account_id = ? AND series = ?");
    q.bind(1, account).bind(2, series);
    return q.step() ? q.integer(0) : 0;
}

// Starts one above the stored counter and steps over codes that documents already carry. It only
// reads: nothing is reserved until NoteNumberUsed stores the number, so two calls in a row give
// the same code.
std::string NextFree(Db& db, std::int64_t account, int series) {
    const NumberRule r = RuleFor(db, series);
    std::int64_t n = LastNumber(db, account, series) + 1;
    while (CodeTaken(db, account, series, Format(r, n), -1))
        ++n;
    return Format(r, n);
}

// The counter moves up and never down. A typed CD0050 after a counter of 12 sets it to 50, so the
// next free number is tried from 51; a typed CD0005 changes nothing, nor does a code that does not
// follow the rule.
void NoteNumberUsed(Db& db, std::int64_t account, int series, const std::string& code) {
    const std::int64_t n = RunningNumber(RuleFor(db, series), code);
    if (n <= 0)
        return;
    const std::int64_t last = LastNumber(db, account, series);
    if (n <= last)
        return;
    Stmt del(db, "DELETE FROM ledger_docno WHERE account_id = ? AND series = ?");
    del.bind(1, account).bind(2, series).run();
    Stmt ins(db, "INSERT INTO ledger_docno (account_id, series, last_no) VALUES (?, ?, ?)");
    ins.bind(1, account).bind(2, series).bind(3, n).run();
}

// An empty or taken number becomes the next free one.

std::string AssignNumber(Db& db, std::int64_t account, int series, const std::string& wanted,
                         std::int64_t docId) {
    // A number over 60 characters is dropped like an empty one. A number another document of the
    // series holds is replaced without a refusal, so callers must store the returned code and not
    // the one that was sent.
    std::string code = Trim(wanted);
    if (wire::CharCount(code) > 60)
        code.clear();
    if (code.empty() || CodeTaken(db, account, series, code, docId))
        code = NextFree(db, account, series);
    NoteNumberUsed(db, account, series, code);
    return code;
}

// --- serials and batches -----------------------------------------------------------------------

// Moves the serials or the batch of one line in (dir 1) or out (dir -1) of its warehouse,
// in the serial stock the pickers read. Empty on success, else the refusal.

std::string MoveSerials(Db& db, std::int64_t account, const Commodity& c, const LineRow& l,
                        int dir) {
    // A commodity with serials is handled by serial even when it also has the shelf flag; one with
    // neither flag leaves here with nothing done. The caller's transaction undoes the codes moved
    // before a refusal, since a refused save is not committed.
    if (c.imei) {
        const std::vector<std::string> serials = SplitCodeList(l.codes, true);
        std::set<std::string> held;
        if (dir > 0)
            for (const SerialStockRow& r :
                 HeldSerialStock(db, account, l.commodity, {}, SerialKind::Imei))
                held.insert(r.code);
        // Coming in, a serial must not be held already; going out, one whole piece (10000 scaled)
        // must be held in this warehouse. The held serials are read anew for each line, so a
        // serial taken in by an earlier line of the same document is found too.
        for (const std::string& s : serials) {
            if (dir > 0) {
                if (held.count(s))
                    return "序列号“" + s + "”已在库存中，不能重复入库！";
            } else if (SerialStockQty(db, account, l.commodity, l.depot, SerialKind::Imei, s, "") <
                       kScale) {
                return "序列号“" + s + "”不在该仓库的库存中，不能出库！";
            }
            AddSerialStock(db, account, l.commodity, l.depot, SerialKind::Imei, s, "",
                           dir * kScale);
        }
        return {};
    }
    if (c.shelf) {
        // A batch is known by its code together with its production date, and either may be empty.
        // Only the way out is checked, against the full base quantity of the line. The refusal
        // names the date when there is no code.
        const std::string code = Trim(l.codes);
        if (dir < 0 && SerialStockQty(db, account, l.commodity, l.depot, SerialKind::Batch, code,
                                      l.prodDate) < l.qty)
            return "批次“" + (code.empty() ? l.prodDate : code) + "”在该仓库的库存不足，不能出库！";
        AddSerialStock(db, account, l.commodity, l.depot, SerialKind::Batch, code, l.prodDate,
                       dir * l.qty);
    }
    // Other goods have no such check, so their stock may go below zero. RecomputeChain has rules
    // for costing that case.
    return {};
}

// --- cost chain --------------------------------------------------------------------------------

void NoteChange(std::map<PairKey, ChainStart>& changes, std::int64_t commodity, std::int64_t depot,
                const std::string& date, std::int64_t doc) {
    // Keeps the earliest position for each commodity and warehouse. A document moved from
    // 2024-03-05 to 2024-03-01 is noted at both dates, and the chain is costed from the 1st. ISO
    // dates compare as text in calendar order, and the document id decides within a day.
    auto it = changes.find({commodity, depot});
    if (it == changes.end()) {
        changes[{commodity, depot}] = {date, doc};
        return;
    }
    if (std::tie(date, doc) < std::tie(it->second.date, it->second.doc))
        it->second = {date, doc};
}

// Builds one query from two halves, the settled movements and the recent ones, each with a fixed
// value for `recent`. The halves come back one after the other, so each user has to add an ORDER
// BY over the whole.
std::string ChainParts(const std::string& head, const std::string& tail) {
    return head + "recent = 0" + tail + " UNION ALL " + head + "recent = 1" + tail;
}

namespace {
std::atomic<std::int64_t> g_recentBound{1000};
} // namespace

void SetRecentMoveBound(std::int64_t moves) {
    // At least 1, because SettleRecentMoves uses the bound less one as an OFFSET.
    g_recentBound = std::max<std::int64_t>(1, moves);
}

// The probe skips bound - 1 recent movements and looks for one more. With 1000 it succeeds from
// the 1000th on, and then all of them are marked settled in one statement; below that nothing is
// written.
void SettleRecentMoves(Db& db) {
    Stmt q(db, "SELECT 1 FROM ledger_move WHERE recent = 1 LIMIT 1 OFFSET ?");
    q.bind(1, g_recentBound.load() - 1);
    if (q.step())
        db.exec("UPDATE ledger_move SET recent = 0 WHERE recent = 1");
}

// The balance strictly before the position (date, doc), so no line of the document itself is
// counted. When there is no earlier movement the result keeps its initial values.
ChainBalance ChainBalanceBefore(Db& db, std::int64_t account, std::int64_t commodity,
                                std::int64_t depot, const std::string& date, std::int64_t doc) {
    // Row values, so that the seek lands at the position: with a date bound and an OR the
    // store steps over every movement of that date before it.
    static const std::string sql = [] {
        const std::string last = "SELECT * FROM (SELECT run_qty, run_value, last_qty, "
                                 "last_value, move_date, doc_id, line_id FROM ledger_move WHERE "
                                 "account_id = ?1 AND commodity_id = ?2 AND depot_id = ?3 AND ";
        const std::string before = " AND (move_date, doc_id) < (?4, ?5) ORDER BY move_date DESC, "
                                   "doc_id DESC, line_id DESC LIMIT 1)";
        // Each half gives at most its own last movement. Columns 5, 6 and 7 are date, document and
        // line, so this sort picks the later of the two.
        return ChainParts(last, before) + " ORDER BY 5 DESC, 6 DESC, 7 DESC LIMIT 1";
    }();
    Stmt s(db, sql);
    s.bind(1, account).bind(2, commodity).bind(3, depot).bind(4, date).bind(5, doc);
    ChainBalance b;
    if (s.step())
        b = {s.integer(0), s.integer(1), s.integer(2), s.integer(3),
             s.text(4),    s.integer(5), s.integer(6)};
    return b;
}

namespace {

// The balance before a start that lies beyond the chain's last movement, from the chain's own
// row of `ledger_stock` (kept at the end of every recomputation): one small row instead of a
// seek into the chain and a read of an older movement. Empty when the start is not beyond it.
std::optional<ChainBalance> BalanceAfterLast(Db& db, std::int64_t account, std::int64_t commodity,
                                             std::int64_t depot, const ChainStart& from) {
    Stmt s(db, "SELECT qty, value, last_date, last_doc, last_line FROM ledger_stock WHERE "
               "account_id = ? AND commodity_id = ? AND depot_id = ?");
    s.bind(1, account).bind(2, commodity).bind(3, depot);
    // A stored line of 0 means that the row names no last movement, so there is nothing to start
    // from.
    if (!s.step() || s.integer(4) == 0)
        return std::nullopt;
    ChainBalance b{s.integer(0), s.integer(1), 0, 0, s.text(2), s.integer(3), s.integer(4)};
    // The row describes the end of the chain and is of use only to a start after it. A start at
    // the same date and document, as when the last document is saved again, needs the balance
    // before that document and goes to ChainBalanceBefore.
    if (std::tie(from.date, from.doc) <= std::tie(b.date, b.doc))
        return std::nullopt;
    // While the stock is positive, the last balance with stock is the balance itself. So it is
    // enough to know that the movement exists; if it is gone the row is out of date and is not
    // used.
    if (b.qty > 0) {
        // The key index alone tells that the last movement is still stored.
        Stmt m(db, "SELECT 1 FROM ledger_move WHERE account_id = ? AND line_id = ?");
        m.bind(1, account).bind(2, b.line);
        if (!m.step())
            return std::nullopt;
        b.lastQty = b.qty;
        b.lastValue = b.value;
        return b;
    }
    // At zero or below, the last average comes from an earlier movement, and the chain row does
    // not hold it. The last movement carries it along in `last_qty` and `last_value`.
    Stmt m(db, "SELECT last_qty, last_value FROM ledger_move WHERE account_id = ? AND line_id = ?");
    m.bind(1, account).bind(2, b.line);
    if (!m.step())
        return std::nullopt;
    b.lastQty = m.integer(0);
    b.lastValue = m.integer(1);
    return b;
}

} // namespace

// The costs of one commodity and warehouse, movement by movement in document order (date,
// then document id, then line id), at the moving weighted average:
// - an issue takes quantity x value / stock of the stock before it, rounded once to cents; an
//   issue of the whole stock takes the whole value;
// - an issue into empty or negative stock is costed at the last average of this commodity and
//   warehouse while its stock was positive, else at 0 (beyond the stock an issue already runs
//   at that average); a return taken in at the average is costed the same way;
// - a receipt brings its own cost; into negative stock it brings the value to the receipt's
//   unit cost for the quantity that stays, and while the stock stays at or below zero the
//   shortfall left keeps its cost per unit.
// A cost thus depends on the order of the documents alone: recomputing from any position gives
// the figures of a recomputation from the first movement. Each movement keeps the balance after
// it (`run_qty`, `run_value`) and the last balance with stock (`last_qty`, `last_value`), so a
// recomputation starts from one row and walks only the movements from its start on. Empty on
// success, else the refusal.
std::string RecomputeChain(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t depot,
                           const ChainStart& from, std::set<std::int64_t>& changedDocs) {
    static const char* const kTooLarge = "库存数量或金额超出范围，无法保存！";
    // The balance before the start and the last average while the stock was positive, as value
    // over quantity (0 / 0: none). A save dated after every earlier movement, the usual case,
    // finds it in the chain's stock row.
    ChainBalance before;
    if (auto last = BalanceAfterLast(db, account, commodity, depot, from))
        before = *last;
    else
        before = ChainBalanceBefore(db, account, commodity, depot, from.date, from.doc);
    Scaled qty = before.qty, value = before.value, lastValue = before.lastValue,
           lastQty = before.lastQty;
    // The position of the chain's last movement, kept with its balance.
    std::string endDate = before.date;
    std::int64_t endDoc = before.doc, endLine = before.line;
    struct Update {
        std::int64_t line;
        Scaled cost, qty, value, lastQty, lastValue;
        bool costChanged;
    };
    // Changes are gathered while the query reads and written after it is closed, so the rows being
    // walked are not altered under the cursor.
    std::vector<Update> updates;
    {
        // Starts at the changed document itself, all its lines included. The sort by columns 11,
        // 10 and 1 is date, document id, line id, the order the stored balances are built in;
        // another order would give other costs.
        static const std::string sql =
            ChainParts("SELECT line_id, qty, cost, at_average, own_cost, run_qty, run_value, "
                       "last_qty, last_value, doc_id, move_date FROM ledger_move WHERE "
                       "account_id = ?1 AND commodity_id = ?2 AND depot_id = ?3 AND ",
                       " AND (move_date, doc_id) >= (?4, ?5)") +
            " ORDER BY 11, 10, 1";
        Stmt m(db, sql);
        m.bind(1, account).bind(2, commodity).bind(3, depot).bind(4, from.date);
        m.bind(5, from.doc);
        while (m.step()) {
            const Scaled q = m.integer(1);
            const Scaled own = m.integer(4);
            Scaled c = 0;
            if (m.integer(3) == 1) {
                const Scaled absQ = q < 0 ? -q : q;
                // Example: 3 pieces worth 10.00, issued one at a time. The first costs 3.33 and
                // leaves 2 worth 6.67; the second costs 3.335, rounded to 3.34; the third is the
                // whole stock and takes the remaining 3.33. The three add up to 10.00, and no cent
                // stays on an empty stock.
                if (q < 0 && qty > 0 && absQ == qty)
                    c = value;
                else if (qty > 0)
                    c = MulDivCents(absQ, value, qty);
                else if (lastQty > 0)
                    c = MulDivCents(absQ, lastValue, lastQty);
                // The cost is worked out from the absolute quantity and takes the movement's sign
                // here, so an issue lowers the value and a return raises it.
                c = q < 0 ? -c : c;
            } else if (q > 0 && qty < 0) {
                // Example: stock -2 worth -6.00 receives 5 for 20.00. 3 pieces stay, worth 3 x
                // 20.00 / 5 = 12.00, so the movement carries 12.00 + 6.00 = 18.00. If only 1 came
                // in, -1 would stay at the old 3.00 a piece, worth -3.00, and the movement would
                // carry 3.00.
                const Scaled after = qty + q;
                const Scaled target =
                    after > 0 ? MulDivCents(after, own, q) : MulDivCents(after, value, qty);
                c = target - value;
            } else {
                c = own;
            }
            // Notes which documents got another cost than they had, for RecostDerivedReceipts,
            // since receipts derived from those documents may have to be costed again.
            if (c != m.integer(2))
                changedDocs.insert(m.integer(9));
            // The sums are formed in 128 bits and stored back into `qty` and `value` only when
            // they fit, so the running balance cannot wrap around.
            if (!FitsScaled(static_cast<__int128>(qty) + q, &qty) ||
                !FitsScaled(static_cast<__int128>(value) + c, &value))
                return kTooLarge;
            // Remembers the last balance with stock. Issues from empty or negative stock are
            // costed from it, so it is left alone while the stock is at or below zero.
            if (qty > 0) {
                lastValue = value;
                lastQty = qty;
            }
            // A movement is written only when one of its stored figures differs. The walk goes on
            // to the end of the chain all the same, because the end balance is needed for the
            // stock row.
            if (c != m.integer(2) || qty != m.integer(5) || value != m.integer(6) ||
                lastQty != m.integer(7) || lastValue != m.integer(8))
                updates.push_back(
                    {m.integer(0), c, qty, value, lastQty, lastValue, c != m.integer(2)});
            endLine = m.integer(0);
            endDoc = m.integer(9);
            endDate = m.text(10);
        }
    }
    // A movement whose cost stays (every receipt, and most of what follows a change) only takes
    // its new balance: `cost` is a column of an index of the costs by document, the balances are
    // not, so the index entry is left as it is.
    for (const Update& u : updates) {
        if (u.costChanged) {
            Stmt up(db, "UPDATE ledger_move SET cost = ?, run_qty = ?, run_value = ?, last_qty = "
                        "?, last_value = ? WHERE account_id = ? AND line_id = ?");
            up.bind(1, u.cost).bind(2, u.qty).bind(3, u.value).bind(4, u.lastQty);
            up.bind(5, u.lastValue).bind(6, account).bind(7, u.line).run();
        } else {
            Stmt up(db, "UPDATE ledger_move SET run_qty = ?, run_value = ?, last_qty = ?, "
                        "last_value = ? WHERE account_id = ? AND line_id = ?");
            up.bind(1, u.qty).bind(2, u.value).bind(3, u.lastQty).bind(4, u.lastValue);
            up.bind(5, account).bind(6, u.line).run();
        }
    }
    // The chain's balance and end position, which BalanceAfterLast reads on the next save. When no
    // movement is left from the start on, these are the balance and position found before the
    // start, so the row follows deletions as well.
    Stmt put(db, "INSERT INTO ledger_stock (account_id, commodity_id, depot_id, qty, value, "
                 "last_date, last_doc, last_line) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
                 "(account_id, commodity_id, depot_id) DO UPDATE SET qty = excluded.qty, value = "
                 "excluded.value, last_date = excluded.last_date, last_doc = excluded.last_doc, "
                 "last_line = excluded.last_line");
    put.bind(1, account).bind(2, commodity).bind(3, depot).bind(4, qty).bind(5, value);
    put.bind(6, endDate).bind(7, endDoc).bind(8, endLine).run();
    return {};
}

std::string RecomputeAll(Db& db, std::int64_t account,
                         const std::map<PairKey, ChainStart>& changes) {
    // A transfer's in-entry takes the cost its out-entry was issued at, so a recomputed chain
    // may feed others (a fed chain still waiting starts earlier, one done already goes again);
    // assemblies and dismantlings are costed again from the chains they draw on. Costs flow
    // forward in document order only, so the work comes to an end.
    std::map<PairKey, ChainStart> pending = changes;
    // Counts chain recomputations over all rounds and serves as a stop in case the work does not
    // settle.
    long long steps = 0;
    // Asked once: without transfers a chain feeds none, and each chain's look is spared.
    const bool transfers = AccountHasTransfers(db, account);
    while (!pending.empty()) {
        // One round costs the pending chains, along with those their transfers feed. Then the
        // receipts derived from them are costed again, and the chains this changes make up the
        // next round. The loop ends when a round leaves nothing pending.
        std::map<PairKey, ChainStart> round;
        round.swap(pending);
        std::map<PairKey, ChainStart> done;
        std::set<std::int64_t> changedDocs;
        while (!round.empty()) {
            if (++steps > 1000000)
                return "库存成本计算未能完成，请稍后重试！";
            // A copy, since the entry is erased next and FeedTransfers may put new chains into the
            // same map, even this one again.
            const auto [key, start] = *round.begin();
            round.erase(round.begin());
            if (std::string refusal =
                    RecomputeChain(db, account, key.first, key.second, start, changedDocs);
                !refusal.empty())
                return refusal;
            if (transfers)
                FeedTransfers(db, account, key, start, round);
            NoteChange(done, key.first, key.second, start.date, start.doc);
        }
        std::string refusal;
        pending = RecostDerivedReceipts(db, account, done, changedDocs, refusal);
        if (!refusal.empty())
            return refusal;
    }
    // Runs after the last round, when the recomputation no longer has a query open on the
    // movements it may mark.
    SettleRecentMoves(db);
    return {};
}

// --- open items and cash -----------------------------------------------------------------------

void DropMoney(Db& db, std::int64_t account, std::int64_t docId) {
    // The open item and the cash entry are both found by the document's id. An advance item has an
    // id of its own, so deleting a stock document calls this a second time for it.
    Stmt a(db, "DELETE FROM ledger_open_item WHERE account_id = ? AND item_id = ?");
    a.bind(1, account).bind(2, docId).run();
    Stmt b(db, "DELETE FROM ledger_cash WHERE account_id = ? AND doc_id = ?");
    b.bind(1, account).bind(2, docId).run();
}

// Replaces the item as a whole. With no partner or an amount of 0 nothing is put back, so such a
// call is the way to remove an item; SaveStockDocument uses it for an advance that is no longer
// needed. `direction` is 1 or -1 and signs the rest in PartnerBalance.
void PutOpenItem(Db& db, std::int64_t account, std::int64_t item, std::int64_t partner,
                 BalanceKind kind, int direction, int reCode, const std::string& date,
                 Scaled amount, Scaled settled) {
    Stmt a(db, "DELETE FROM ledger_open_item WHERE account_id = ? AND item_id = ?");
    a.bind(1, account).bind(2, item).run();
    if (partner <= 0 || amount == 0)
        return;
    Stmt ins(db, "INSERT INTO ledger_open_item (account_id, item_id, partner_id, kind, "
                 "direction, recode, doc_date, amount, settled) VALUES (?, ?, ?, ?, ?, ?, ?, "
                 "?, ?)");
    ins.bind(1, account).bind(2, item).bind(3, partner).bind(4, KindText(kind));
    ins.bind(5, direction).bind(6, reCode).bind(7, date).bind(8, amount).bind(9, settled).run();
}

// One document has at most one cash entry, which this replaces. The amount is signed, above zero
// for money received, and 0 or an empty account leaves no entry.
void PutCash(Db& db, std::int64_t account, std::int64_t docId, const std::string& cashAccount,
             const std::string& date, Scaled amount) {
    Stmt b(db, "DELETE FROM ledger_cash WHERE account_id = ? AND doc_id = ?");
    b.bind(1, account).bind(2, docId).run();
    if (cashAccount.empty() || amount == 0)
        return;
    Stmt ins(db, "INSERT INTO ledger_cash (account_id, doc_id, cash_account, move_date, "
                 "amount) VALUES (?, ?, ?, ?, ?)");
    ins.bind(1, account).bind(2, docId).bind(3, cashAccount).bind(4, date).bind(5, amount).run();
}

// --- orders: what the stock documents made of them ---------------------------------------------

Scaled DepositUsed(Db& db, std::int64_t account, std::int64_t orderId, std::int64_t exceptDoc) {
    // What stock documents have set off against the order's deposit. A document being saved again
    // passes its own id, so that its stored share is not counted against its new one; -1 leaves
    // nothing out.
    Stmt q(db, "SELECT COALESCE(SUM(deposit), 0) FROM ledger_doc WHERE account_id = ? AND "
               "order_id = ? AND family = 'stock' AND doc_id <> ?");
    q.bind(1, account).bind(2, orderId).bind(3, exceptDoc);
    return q.step() ? q.integer(0) : 0;
}

// Adds base quantities without a sign, since the lines that name an order line were matched to its
// side when they were saved. Lines without an order store 0, so an id of 0 must not be summed.
Scaled ReceivedQty(Db& db, std::int64_t account, std::int64_t orderLine) {
    if (orderLine <= 0)
        return 0;
    Stmt q(db, "SELECT COALESCE(SUM(qty), 0) FROM ledger_line WHERE account_id = ? AND "
               "order_line_id = ?");
    q.bind(1, account).bind(2, orderLine);
    return q.step() ? q.integer(0) : 0;
}

// The order's deposit as an advance of its partner, written off by the stock documents.
void RefreshOrderDeposit(Db& db, std::int64_t account, std::int64_t orderId) {
    // The deposit is an item against the partner's debt, with direction -1: a deposit of 500 of
    // which 200 is used counts -300 in the balance. It reads the stored rows, so it has to run
    // after the stock document is stored or deleted. For an id that is no order it does nothing.
    const auto o = LoadDoc(db, account, orderId);
    if (!o || o->family != kOrder)
        return;
    const BalanceKind kind =
        IsPurchaseOrder(o->reCode) ? BalanceKind::Payable : BalanceKind::Receivable;
    PutOpenItem(db, account, orderId, o->partner, kind, -1, o->reCode, o->date, o->deposit,
                std::min(o->deposit, DepositUsed(db, account, orderId, -1)));
}

std::vector<StockLink> StockDocsOfOrder(Db& db, std::int64_t account, std::int64_t orderId) {
    std::vector<StockLink> out;
    Stmt q(db, "SELECT doc_id, code, doc_date FROM ledger_doc WHERE account_id = ? AND order_id "
               "= ? AND family = 'stock' ORDER BY doc_date, doc_id");
    q.bind(1, account).bind(2, orderId);
    while (q.step())
        out.push_back({q.integer(0), q.text(1), q.text(2)});
    return out;
}

Json HeadWithFacts(const DocRow& d) {
    Json h = d.head;
    return h;
}

// A sales line priced below its commodity's minimum per base unit (a missing or zero price
// included); empty when it is not.
std::string BelowLowPrice(const Commodity& c, const LineRow& l) {
    // The price tested is the amount per base unit. 23.00 for one unit of 12 pieces is 230000 x
    // 10000 / 120000 = 19167, that is 1.9167 a piece, and is refused at a minimum of 2.00. A
    // minimum of 0 sets no limit.
    const Scaled low = ScaledOf(Member(c.keys, "c_lowPrice"));
    if (low <= 0 || l.qty <= 0)
        return {};
    if (MulDiv(l.amount, kScale, l.qty) >= low)
        return {};
    return "第" + std::to_string(l.seq) + "行“" + TextOf(c.keys, "c_Name") +
           "”单价低于限定最低销售单价，不能继续保存！！";
}

// Stored line key, or 0 when the text names no line of the document.
std::int64_t OwnLineId(const std::vector<LineRow>& lines, std::int64_t id) {
    for (const LineRow& l : lines)
        if (l.id == id)
            return id;
    return 0;
}

namespace {

// The stored line key the sent one names, kept once; 0 for a new line.
std::int64_t StoredLineId(const std::vector<LineRow>& oldLines, std::int64_t sent,
                          std::set<std::int64_t>& kept) {
    // `kept` gathers the ids that were claimed. If the client sends one stored line twice, the
    // first row keeps the id and the second gets 0 and counts as new, so a line id is not used
    // twice.
    const std::int64_t id = OwnLineId(oldLines, sent);
    return id != 0 && kept.insert(id).second ? id : 0;
}

// New keys for the lines that have none, taken from the sequence in one step.
void GiveNewLineIds(Db& db, std::int64_t account, std::vector<LineRow>& lines) {
    const auto fresh =
        std::count_if(lines.begin(), lines.end(), [](const LineRow& l) { return l.id == 0; });
    if (fresh == 0)
        return;
    // The sequence is asked once for as many values as there are new lines, and they are handed
    // out in line order from the first. The ids therefore rise with the line order, which matters
    // because the line id settles the cost order within one document.
    std::int64_t next = NextSequenceValues(db, account, "document_line", fresh);
    for (LineRow& l : lines)
        if (l.id == 0)
            l.id = next++;
}

} // namespace

// The stored line key the sent one names, kept once; a new key for a new line or a second copy
// of one stored line.
std::int64_t KeptLineId(Db& db, std::int64_t account, const std::vector<LineRow>& oldLines,
                        std::int64_t sent, std::set<std::int64_t>& kept) {
    // SaveOrder needs the id at once, to ask what was received on the line. SaveStockDocument
    // leaves new lines at 0 and numbers them together through GiveNewLineIds.
    const std::int64_t id = StoredLineId(oldLines, sent, kept);
    return id != 0 ? id : NextSequenceValue(db, account, "document_line");
}

constexpr const char* kWrittenOff =
    "单据已被收付款单核销，不能删除或改小金额、更换往来单位！请先删除相关的收付款单。";
constexpr const char* kUsedByWriteOff =
    "单据已被往来核销单冲抵，不能反审核或删除！请先删除相关的核销单。";
constexpr const char* kInvoiced =
    "单据已登记发票，不能删除或改小金额、更换往来单位！请先删除相关的发票记录。";
constexpr const char* kAdvanceWrittenOff =
    "本单多付或多收的款项已被核销，不能删除或改小、更换往来单位！";

Scaled ItemSettled(Db& db, std::int64_t account, std::int64_t item) {
    Stmt q(db, "SELECT settled FROM ledger_open_item WHERE account_id = ? AND item_id = ?");
    q.bind(1, account).bind(2, item);
    return q.step() ? q.integer(0) : 0;
}

// The lines' shares of the document fee in whole cents adding up to the fee. Shares the client
// sent must add up to the fee within their rounding (half a unit of the 4th place a line, and
// half a cent); none sent: the fee is spread by the amounts, or by the base quantities when the
// lines carry no amounts. False when the sent shares do not add up.
bool FeeShares(Scaled fee, const std::vector<Scaled>& sent, const std::vector<LineRow>& lines,
               std::vector<Scaled>& out) {
    // A client that sends no shares and one that sends only zeros are treated alike, and the fee
    // is spread here.
    const bool anySent = std::any_of(sent.begin(), sent.end(), [](Scaled s) { return s != 0; });
    if (!anySent) {
        std::vector<Scaled> weights;
        for (const LineRow& l : lines)
            weights.push_back(l.amount);
        // Lines that are all free of charge give no weights, so the base quantities stand in and
        // the fee still reaches the lines.
        if (std::all_of(weights.begin(), weights.end(), [](Scaled w) { return w == 0; })) {
            weights.clear();
            for (const LineRow& l : lines)
                weights.push_back(l.qty);
        }
        out = SpreadCents(fee, weights);
        return true;
    }
    __int128 sum = 0;
    for (Scaled s : sent)
        sum += s;
    const __int128 diff = sum - fee;
    // Both sides are doubled to keep the half units whole. With three lines the difference may be
    // up to 51 scaled units, because 2 x 51 = 102 is not above 103, while 2 x 52 is.
    if ((diff < 0 ? -diff : diff) * 2 > 100 + static_cast<__int128>(sent.size()))
        return false;
    out.clear();
    Scaled given = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        out.push_back(RoundCents(sent[i]));
        given += out.back();
        if ((sent[i] < 0 ? -sent[i] : sent[i]) >
            (sent[largest] < 0 ? -sent[largest] : sent[largest]))
            largest = i;
    }
    // The cents lost or won by rounding go to the line with the largest share. A fee of 10.00 sent
    // as 3.3333 three times rounds to 3.33 each, 9.99 in all, and the first line becomes 3.34; on
    // equal shares the first one wins.
    out[largest] += fee - given;
    return true;
}

namespace {

std::size_t Occurrences(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// A string member as SQL reads it from the stored text: what it holds, unless the text
// changed it (invalid UTF-8 replaced).
std::optional<std::string> StoredString(const Json& v) {
    if (!v.is_string())
        return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    // The string must be written out exactly as it stands between two quotes. Anything escaped or
    // replaced in the text gives no value here, and the column is then left NULL.
    if (wire::DumpCompact(v) != '"' + s + '"')
        return std::nullopt;
    return s;
}

// A whole number member within [-bound, bound), none else.
std::optional<std::int64_t> WholeMember(const Json& v, std::int64_t bound) {
    // Unsigned values are tested first and in their own type, so that one beyond the signed 64-bit
    // range is turned away before the conversion.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u < static_cast<std::uint64_t>(bound))
            return static_cast<std::int64_t>(u);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < bound && i > -bound)
            return i;
    }
    return std::nullopt;
}

} // namespace

HeadColumns HeadColumnsOf(const std::string& family, const Json& head, const std::string& text) {
    // Each member left without a value becomes NULL in its column, which says "not derived here".
    // That differs from an absent member, which gets a definite 0, '' or 'null'. The list later
    // reads the head itself for rows with a NULL.
    HeadColumns out;
    // With no escape in the text every quote delimits a string, so a key's pattern found in
    // the text is that key; with escapes SQL decodes, and the triggers decide.
    if (!head.is_object() || text.empty() || text.find('\\') != std::string::npos)
        return out;
    // The cash report's members: "key": once, a whole staff id and a text note, or not named
    // anywhere (0 and '').
    const std::string pre = family == "finance" ? "F_" : family == "order" ? "o_" : "SR_";
    const std::string staffKey = pre + "StaffID", noteKey = pre + "Node";
    const auto staff = head.find(staffKey);
    // The parsed head and the raw text have to agree: not in the object and not in the text, or in
    // the object and exactly once in the text. A repeated key, or one nested deeper, leaves the
    // column without a value.
    const std::size_t staffSeen = Occurrences(text, '"' + staffKey + "\":");
    if (staff == head.end() && staffSeen == 0)
        out.cashStaff = 0;
    else if (staff != head.end() && staffSeen == 1)
        out.cashStaff = WholeMember(*staff, INT64_MAX);
    const auto note = head.find(noteKey);
    const std::size_t noteSeen = Occurrences(text, '"' + noteKey + "\":");
    if (note == head.end() && noteSeen == 0)
        out.cashNote = std::string();
    else if (note != head.end() && noteSeen == 1)
        out.cashNote = StoredString(*note);
    if (family != kStock)
        return out;
    // The list's members: "key" named at most once in the text; a text, or a whole number
    // below 10^15 as its digits; '' and 'null' when absent.
    static const std::array<std::pair<const char*, bool>, 6> kListMembers = {
        std::pair{"SR_SuppNm", false}, std::pair{"SR_Cmmdts", false}, std::pair{"SR_Disj", true},
        std::pair{"SR_Fre", true},     std::pair{"SR_OderCd", false}, std::pair{"SR_Node", false}};
    for (std::size_t i = 0; i < kListMembers.size(); ++i) {
        const auto& [key, number] = kListMembers[i];
        // Counted without the colon, so a string value equal to the key counts as well. That is as
        // strict as the test JsonMemberSql builds for SQL, and keeps the two from giving different
        // values for one head.
        if (Occurrences(text, std::string("\"") + key + '"') > 1)
            continue;
        const auto m = head.find(key);
        if (m == head.end())
            out.list[i] = number ? "null" : "";
        else if (!number)
            out.list[i] = StoredString(*m);
        else if (const auto whole = WholeMember(*m, 1000000000000000))
            out.list[i] = std::to_string(*whole);
    }
    return out;
}

void UpsertDoc(Db& db, std::int64_t account, const DocRow& d, bool exists) {
    // The update leaves `family` and `user_id` out, so a document keeps its family and its owner
    // whoever saves it. The derived list and cash columns are not named here either; only the
    // insert fills them directly.
    if (exists) {
        Stmt up(db, "UPDATE ledger_doc SET recode = ?, series = ?, code = ?, doc_date = ?, "
                    "partner_id = ?, save_date = ?, aud_date = ?, auditing = ?, order_id = ?, "
                    "amount = ?, deposit = ?, paym = ?, cash_account = ?, head = ?, state = ?, "
                    "staff_id = ?, advance_item = ? WHERE account_id = ? AND doc_id = ?");
        up.bind(1, d.reCode).bind(2, d.series).bind(3, d.code).bind(4, d.date);
        up.bind(5, d.partner).bind(6, d.saveDate).bind(7, d.audDate).bind(8, d.auditing);
        up.bind(9, d.orderId).bind(10, d.amount).bind(11, d.deposit).bind(12, d.paym);
        up.bind(13, d.cashAccount).bind(14, wire::DumpCompact(d.head)).bind(15, d.state);
        up.bind(16, d.staff).bind(17, d.advanceItem).bind(18, account).bind(19, d.id).run();
        return;
    }
    // The derived columns go in with the row, so that the triggers need not write it again.
    const std::string text = wire::DumpCompact(d.head);
    const HeadColumns derived = HeadColumnsOf(d.family, d.head, text);
    // `list_ver` gets a random value, which the stock list uses as the row's version in its cache
    // key.
    Stmt ins(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, code, "
                 "doc_date, partner_id, user_id, save_date, aud_date, auditing, order_id, "
                 "amount, deposit, paym, cash_account, head, state, staff_id, advance_item, "
                 "cash_staff, cash_note, list_supp, list_cmmdts, list_disj, list_fre, "
                 "list_ordercd, list_node, list_depots, list_ver) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                 "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, random())");
    ins.bind(1, account).bind(2, d.id).bind(3, d.family).bind(4, d.reCode).bind(5, d.series);
    ins.bind(6, d.code).bind(7, d.date).bind(8, d.partner).bind(9, d.user);
    ins.bind(10, d.saveDate).bind(11, d.audDate).bind(12, d.auditing).bind(13, d.orderId);
    ins.bind(14, d.amount).bind(15, d.deposit).bind(16, d.paym).bind(17, d.cashAccount);
    ins.bind(18, text).bind(19, d.state).bind(20, d.staff);
    ins.bind(21, d.advanceItem);
    // Takes the eight places from 22 to 29: cash staff, cash note and the six list members. The
    // warehouse list follows at 30, so another list member would move it.
    BindHeadColumns(ins, 22, derived);
    if (d.family == kStock && d.listDepots)
        ins.bind(30, *d.listDepots);
    else
        ins.bindNull(30);
    ins.run();
}

// Binds two places and then one for each list member, starting at `first`, in the order of the
// columns in the statement.
void BindHeadColumns(Stmt& s, int first, const HeadColumns& c) {
    if (c.cashStaff)
        s.bind(first, *c.cashStaff);
    else
        s.bindNull(first);
    if (c.cashNote)
        s.bind(first + 1, *c.cashNote);
    else
        s.bindNull(first + 1);
    for (std::size_t i = 0; i < c.list.size(); ++i) {
        const int at = first + 2 + static_cast<int>(i);
        if (c.list[i])
            s.bind(at, *c.list[i]);
        else
            s.bindNull(at);
    }
}

// With `list` the four list columns are written along with the line; without it the statement does
// not name them at all, which is different from writing NULL. `to` may be missing on its own and
// is then bound as NULL.
void InsertLine(Db& db, std::int64_t account, std::int64_t docId, const LineRow& l,
                const LineListValues* list) {
    Stmt ins(db, list ? "INSERT INTO ledger_line (account_id, line_id, doc_id, seq, commodity_id, "
                        "depot_id, qty, amount, order_line_id, codes, prod_date, body, "
                        "list_qty, list_unit, list_note, list_to) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, ?, ?, ?, ?, ?)"
                      : "INSERT INTO ledger_line (account_id, line_id, doc_id, seq, commodity_id, "
                        "depot_id, qty, amount, order_line_id, codes, prod_date, body) VALUES (?, "
                        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, account).bind(2, l.id).bind(3, docId).bind(4, l.seq).bind(5, l.commodity);
    ins.bind(6, l.depot).bind(7, l.qty).bind(8, l.amount).bind(9, l.orderLine);
    ins.bind(10, l.codes).bind(11, l.prodDate).bind(12, wire::DumpCompact(l.body));
    if (list) {
        ins.bind(13, list->qty).bind(14, list->unit).bind(15, list->note);
        if (list->to)
            ins.bind(16, *list->to);
        else
            ins.bindNull(16);
    }
    ins.run();
}

void DeleteLines(Db& db, std::int64_t account, std::int64_t docId) {
    Stmt a(db, "DELETE FROM ledger_line WHERE account_id = ? AND doc_id = ?");
    a.bind(1, account).bind(2, docId).run();
}

// Takes back the stock effect of a stored stock document: serials, movements. The changed
// chains are noted for recomputation. Empty on success, else the refusal.
std::string ReverseStock(Db& db, std::int64_t account, const DocRow& d,
                         const std::vector<LineRow>& lines, CommodityCache& cm,
                         std::map<PairKey, ChainStart>& changes) {
    // Serials go back the opposite way with the checks of a normal movement. A receipt whose
    // serials or batch have since left the warehouse therefore cannot be taken back, and the save
    // or delete is refused.
    const int dir = Direction(d.reCode);
    for (const LineRow& l : lines) {
        const std::string refusal = MoveSerials(db, account, cm.get(l.commodity), l, -dir);
        if (!refusal.empty())
            return refusal;
        // Noted at the old warehouse and date. If the new version moves the line elsewhere, the
        // chain it left is still costed again.
        NoteChange(changes, l.commodity, l.depot, d.date, d.id);
    }
    Stmt del(db, "DELETE FROM ledger_move WHERE account_id = ? AND doc_id = ?");
    del.bind(1, account).bind(2, d.id).run();
    return {};
}

// Turns the flat reply, where the lines sit inside the head as SubData, into the two-part form a
// save sends. A null reply, which is what a new document has, stays null, so LoggedSave logs it as
// empty.
Json OldDocument(const Json& reply) {
    if (!reply.is_object())
        return Json();
    Json main = reply;
    Json sub = Json::array();
    if (main.contains("SubData")) {
        sub = main["SubData"];
        main.erase("SubData");
    }
    Json out = Json::object();
    out["MainData"] = std::move(main);
    out["SubData"] = std::move(sub);
    return out;
}

int StockKindOf(const Json& head) {
    return static_cast<int>(IntOf(Member(head, "SR_ReCode")));
}

// Compares the side alone, purchase or sales, so an order and a return order of one side both fit
// each stock kind of that side.
bool OrderFitsStock(int orderKind, int stockKind) {
    return IsStockIn(stockKind) ? IsPurchaseOrder(orderKind) : IsSalesOrder(orderKind);
}

// Whether the query, bound to the account and one key, finds a row.
bool FindsRow(Db& db, const char* sql, std::int64_t account, std::int64_t key) {
    Stmt q(db, sql);
    q.bind(1, account).bind(2, key);
    return q.step();
}

// The stored document when it is of the family, else none.

const DocRow* OfFamily(const std::optional<DocRow>& d, const char* family) {
    // The pointer leads into the caller's optional and is valid only as long as that lives. A
    // missing document and one of another family both give null.
    return d && d->family == family ? &*d : nullptr;
}

// For a new document `id` is replaced by a fresh one and `out` stays empty, so the caller sees
// from `out.doc` whether a stored version exists. For a stored one the document, its lines and its
// reply are read before anything is changed; the reply is what the log keeps.
const char* OpenSave(Db& db, const Caller& who, const char* family, std::int64_t& id,
                     const std::function<bool(int)>& fits, DocReader read, StoredDoc& out) {
    if (id <= 0) {
        id = NextSequenceValue(db, who.account, "document");
        return nullptr;
    }
    out.doc = LoadDoc(db, who.account, id);
    if (const char* refusal = ChangeRefusal(OfFamily(out.doc, family), who, true))
        return refusal;
    // The kind may change within what `fits` allows and no further: a purchase receipt can be
    // saved again as a purchase return, but not as a sale.
    if (!fits(out.doc->reCode))
        return kWrongKind;
    out.lines = LoadLines(db, who.account, id);
    out.reply = read(db, who.account, id);
    return nullptr;
}

// Called once the movements have been taken back. Lines and document row go first, because
// `removed` may sum over the rows still stored, as the refresh of an order's deposit does. The
// chains are costed last.
Outcome FinishDelete(Db& db, std::int64_t account, Transaction& tx, const DocRow& d,
                     const std::map<PairKey, ChainStart>& changes, const Json& before,
                     const LogWriter& log, const std::function<void()>& removed) {
    DeleteLines(db, account, d.id);
    DeleteDocumentRow(db, account, d.id);
    if (removed)
        removed();
    if (std::string e = RecomputeAll(db, account, changes); !e.empty())
        return Outcome::Fail(e);
    if (log)
        log(d.reCode, d.id, "删除", wire::DumpCompact(OldDocument(before)));
    return Committed(tx, d.id, Json::array());
}

// Lifts the audit lock of an order or stock document; the log keeps the document as it was,
// as a save would send it when `asSent`.

Outcome Unaudit(Db& db, const Caller& who, std::int64_t docId, const char* family,
                const char* auditKey, DocReader read, bool asSent, const LogWriter& log) {
    Transaction tx(db);
    const auto d = LoadDoc(db, who.account, docId);
    if (const char* refusal = ChangeRefusal(OfFamily(d, family), who, false))
        return Outcome::Fail(refusal);
    const Json before = read(db, who.account, docId);
    // A document that is not audited is left as it is and logs nothing, yet the call still
    // succeeds and returns it.
    if (d->auditing == 1) {
        DocRow u = *d;
        u.auditing = 0;
        u.audDate.clear();
        // The flag is held in the column and in the head text, so both are reset.
        u.head[auditKey] = 0;
        UpsertDoc(db, who.account, u, true);
        if (log)
            log(d->reCode, docId, "反审核",
                wire::DumpCompact(asSent ? OldDocument(before) : before));
    }
    return Committed(tx, docId, read(db, who.account, docId));
}

// --- public: kinds and callers -----------------------------------------------------------------

std::string KindName(int reCode) {
    switch (reCode) {
    case 10001:
        return "进货订单";
    case 10018:
        return "进货退货订单";
    case 10004:
        return "销售订单";
    case 10019:
        return "销售退货订单";
    case 10002:
        return "进货入库";
    case 10003:
        return "进货退货";
    case 10005:
        return "销售出库";
    case 10006:
        return "销售退货";
    case 10007:
        return "库存调拨";
    case 10010:
        return "库存成本调整单";
    case 10011:
        return "付款单";
    case 10012:
        return "收款单";
    case 10022:
        return "组装单";
    case 10023:
        return "拆卸单";
    case 10026:
        return "往来核销单";
    case 10029:
        return "应收转应收";
    case 10028:
        return "应付转应付";
    default:
        return {};
    }
}

bool IsOrderKind(int k) {
    return IsPurchaseOrder(k) || IsSalesOrder(k);
}

bool IsStockKind(int k) {
    return Direction(k) != 0;
}

// Return orders take their numbers from the series of the plain orders, so codes are unique across
// the two kinds.
int SeriesOf(int reCode) {
    if (reCode == 10018)
        return 10001;
    if (reCode == 10019)
        return 10004;
    return reCode;
}

Caller CallerFor(Db& db, std::int64_t account, std::int64_t user, bool isMain) {
    // Without a stored row a user sees the documents of others but cannot change them. The
    // account's main user has both rights whatever the row says.
    Caller c;
    c.account = account;
    c.user = user;
    c.isMain = isMain;
    c.seeOthers = true;
    c.editOthers = isMain;
    Stmt q(db, "SELECT see_others, edit_others FROM ledger_user_flags WHERE account_id = ? AND "
               "user_id = ?");
    q.bind(1, account).bind(2, user);
    if (q.step()) {
        c.seeOthers = isMain || q.integer(0) == 1;
        c.editOthers = isMain || q.integer(1) == 1;
    }
    return c;
}

void SetUserDocumentFlags(Db& db, std::int64_t account, std::int64_t user, bool seeOthers,
                          bool editOthers) {
    Stmt del(db, "DELETE FROM ledger_user_flags WHERE account_id = ? AND user_id = ?");
    del.bind(1, account).bind(2, user).run();
    Stmt ins(db, "INSERT INTO ledger_user_flags (account_id, user_id, see_others, edit_others) "
                 "VALUES (?, ?, ?, ?)");
    ins.bind(1, account).bind(2, user).bind(3, seeOthers ? 1 : 0).bind(4, editOthers ? 1 : 0);
    ins.run();
}

std::int64_t DocumentOwner(Db& db, std::int64_t account, std::int64_t docId) {
    Stmt q(db, "SELECT user_id FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
    q.bind(1, account).bind(2, docId);
    return q.step() ? q.integer(0) : 0;
}

// A preview for the form. The number is not held for the caller; AssignNumber looks again when the
// document is saved, and the code may differ by then.
std::string PeekNextNumber(Db& db, std::int64_t account, int series) {
    return NextFree(db, account, series);
}

// --- public: orders ----------------------------------------------------------------------------

Json ReadOrder(Db& db, std::int64_t account, std::int64_t orderId) {
    const auto d = LoadDoc(db, account, orderId);
    if (!d || d->family != kOrder)
        return Json();
    // Starts from the stored head and writes the columns and current figures over it. The same
    // goes for each line: the stored body first, then id, received quantity, warehouse and
    // commodity data.
    Json r = HeadWithFacts(*d);
    r["o_ID"] = d->id;
    r["o_code"] = d->code;
    r["o_recode"] = std::to_string(d->reCode);
    r["o_auditing"] = d->auditing;
    r["o_UserID"] = d->user;
    r["JSR"] = StaffName(db, account, IntOf(Member(d->head, "o_StaffID")));
    // What is left of the deposit for further stock documents, not shown below zero.
    r["FABalance"] =
        NumberOf(std::max<Scaled>(0, d->deposit - DepositUsed(db, account, d->id, -1)));
    CommodityCache cm(db, account);
    Json sub = Json::array();
    // `allDone` starts true and falls with the first line short of its quantity; `anyDone` rises
    // with the first one received. Lines of 10 and 5 with 10 and 0 received give false and true, a
    // partly filled order. An order without lines would keep `allDone`, so whether there are lines
    // is passed on as well.
    bool allDone = true, anyDone = false;
    for (const LineRow& l : LoadLines(db, account, d->id)) {
        Json row = l.body;
        const Scaled got = ReceivedQty(db, account, l.id);
        row["oe_ID"] = l.id;
        row["oe_ESl"] = NumberOf(got);
        row["oe_depotCd"] = l.depot;
        const Commodity& c = cm.get(l.commodity);
        PutCommodityKeys(row, c, l.commodity);
        row["d_dname"] = DepotName(db, account, l.depot);
        if (got < l.qty)
            allDone = false;
        if (got > 0)
            anyDone = true;
        sub.push_back(std::move(row));
    }
    PutOrderProgress(r, d->reCode, !sub.empty(), allDone, anyDone,
                     StockDocsOfOrder(db, account, d->id));
    r["SubData"] = std::move(sub);
    return r;
}

Outcome SaveOrder(Db& db, const Caller& who, const Json& payload, const LogWriter& log) {
    // The lines are read and checked first, then the head's amounts, and only then are rows
    // written. The refusals all come before the document's rows are written, though line ids and
    // the number may have been drawn by then.
    const Json& head = Member(payload, "MainData");
    const Json& rows = Member(payload, "SubData");
    if (!head.is_object())
        return Outcome::Fail("单据数据格式错误，无法保存！");
    const int kind = static_cast<int>(IntOf(Member(head, "o_recode")));
    if (!IsOrderKind(kind))
        return Outcome::Fail(kWrongKind);
    const bool audit = AuditFlag(payload, head, "o_auditing");
    const std::int64_t account = who.account;
    Transaction tx(db);
    std::int64_t id = IntOf(Member(head, "o_ID"));
    StoredDoc stored;
    if (const char* refusal = OpenSave(
            db, who, kOrder, id, [&](int k) { return IsPurchaseOrder(k) == IsPurchaseOrder(kind); },
            ReadOrder, stored))
        return Outcome::Fail(refusal);
    auto& [old, oldLines, oldReply] = stored;

    CommodityCache cm(db, account);
    std::vector<LineRow> lines;
    // Summed in 128 bits and brought back through FitsScaled after the loop, so many large lines
    // end in a message and not in a wrapped total.
    __int128 totalSum = 0;
    std::set<std::int64_t> kept;
    int seq = 0, lineNo = 0;
    const char* moved = IsPurchaseOrder(kind) ? "入库" : "出库";
    if (rows.is_array()) {
        for (const Json& row : rows) {
            // Counts each row that was sent, the skipped ones too, so that a message names the row
            // as the client numbers it. `seq` counts only the lines that are kept.
            ++lineNo;
            if (!row.is_object())
                continue;
            const std::int64_t sent = IntOf(Member(row, "oe_ID"));
            if (TextOf(row, "oe_IsDell") == "DEL")
                continue;
            LineRow l;
            l.commodity = IntOf(Member(row, "oe_CmmdtID"));
            if (l.commodity <= 0)
                continue;
            if (!cm.get(l.commodity).found)
                return Outcome::Fail(UnknownCommodity(l.commodity));
            l.depot = IntOf(Member(row, "oe_depotCd"));
            // As on a stock document; 0 leaves the warehouse to the stock document.
            if (l.depot != 0 && !DepotExists(db, account, l.depot))
                return Outcome::Fail("商品“" + NameOf(cm.get(l.commodity)) +
                                     "”的仓库不存在，无法保存！");
            LineFigures fig;
            if (std::string e = ReadLineFigures(row, kOrderKeys, lineNo, cm.get(l.commodity), fig);
                !e.empty())
                return Outcome::Fail(e);
            // The line keeps the base quantity in its column, where it can be compared with what
            // was received. The quantity in the line's own unit goes to the body.
            l.qty = fig.baseQty;
            l.amount = fig.amount;
            l.id = KeptLineId(db, account, oldLines, sent, kept);
            // What the stock documents took of a line stays on it.
            if (const Scaled got = ReceivedQty(db, account, l.id); got > 0) {
                const auto was = std::find_if(oldLines.begin(), oldLines.end(),
                                              [&](const LineRow& o) { return o.id == l.id; });
                if (was != oldLines.end() && was->commodity != l.commodity)
                    return Outcome::Fail(LinePrefix(lineNo) + "已有" + moved +
                                         "数量，不能更换商品！");
                if (l.qty < got)
                    return Outcome::Fail(LinePrefix(lineNo) + "数量不能小于已" + moved + "的数量" +
                                         DecimalText(got) + "（基本单位）！");
            }
            l.seq = ++seq;
            l.body = Json::object();
            // Only these members of a row are stored. The figures are then overwritten with the
            // values as read and rounded, so the stored body agrees with the columns.
            for (const char* k :
                 {"oe_CmmdtID", "oe_depotCd", "oe_Unit", "oe_Units", "oe_SL", "oe_BSL", "oe_BUnit",
                  "oe_DJ", "oe_JE", "oe_Taxrate", "oe_Node", "oe_ToID", "oe_ToType"})
                l.body[k] = Member(row, k);
            l.body["oe_SL"] = NumberOf(fig.qty);
            l.body["oe_BSL"] = NumberOf(l.qty);
            l.body["oe_DJ"] = NumberOf(fig.price);
            l.body["oe_JE"] = NumberOf(l.amount);
            l.body["oe_Taxrate"] = NumberOf(fig.taxRate);
            l.body["oe_recode"] = kind;
            totalSum += l.amount;
            lines.push_back(std::move(l));
        }
    }
    // A line already taken into stock stays: its stock documents name it.
    for (const LineRow& l : oldLines)
        if (!kept.count(l.id) && ReceivedQty(db, account, l.id) != 0)
            return Outcome::Fail("订单中已入库或出库的商品行不能删除！");
    if (lines.empty())
        return Outcome::Fail("要有订单货品才算订单哦！");
    Scaled total = 0;
    if (!FitsScaled(totalSum, &total) || total > kAmountBound.max)
        return Outcome::Fail("商品金额合计超出范围！");
    // The minimum price is tested for plain sales orders only, not for sales return orders.
    if (kind == 10004)
        for (const LineRow& l : lines)
            if (const std::string refusal = BelowLowPrice(cm.get(l.commodity), l); !refusal.empty())
                return Outcome::Fail(refusal);

    DocRow d;
    d.id = id;
    d.family = kOrder;
    d.reCode = kind;
    d.series = SeriesOf(kind);
    d.code = AssignNumber(db, account, d.series, TextOf(head, "o_code"), id);
    d.date = DocumentDate(TextOf(head, "o_yd_date"));
    d.partner = IntOf(Member(head, "o_supp_cd"));
    // The first owner stays, also when another user with the right to do so saves the document.
    d.user = old ? old->user : who.user;
    d.saveDate = NowText();
    d.auditing = audit ? 1 : 0;
    d.audDate = audit ? NowText() : std::string();
    Scaled disj = 0;
    for (const auto& [key, field, target] :
         {std::tuple{"o_disj", "折扣金额", &disj}, std::tuple{"o_deposit", "定金", &d.deposit}})
        if (std::string e = ReadField(head, key, kAmountBound, 0, field, *target); !e.empty())
            return Outcome::Fail(e);
    if (disj < 0)
        return Outcome::Fail("折扣金额不能小于零！");
    if (disj > total)
        return Outcome::Fail("折扣金额不能大于商品金额！");
    const Scaled payable = total - disj;
    d.amount = payable;
    if (d.deposit < 0)
        return Outcome::Fail("定金不能小于零！");
    if (d.deposit > payable && d.deposit > 0)
        return Outcome::Fail(IsPurchaseOrder(kind) ? "定金不可以大于应付款哦！！"
                                                   : "定金不可以大于应收款哦！！");
    // What stock documents have already set off must stay covered. With 200 used, an order's
    // deposit may be lowered to 200 but not to 150.
    if (old && d.deposit < DepositUsed(db, account, id, -1))
        return Outcome::Fail("定金不能小于已被入库或出库单冲抵的金额！");
    d.cashAccount = AccountValue(TextOf(head, "o_account"));
    if (d.deposit > 0 && d.cashAccount.empty())
        return Outcome::Fail("有定金时必须选择结算账户！");
    // The head is stored as sent, with the checked and computed members written over it, so that
    // members unknown to this code survive a save.
    d.head = head;
    d.head["o_ID"] = id;
    d.head["o_code"] = d.code;
    d.head["o_recode"] = std::to_string(kind);
    d.head["o_yd_date"] = d.date;
    if (std::string e = KeepDiscountRatio(d.head, "o_disr"); !e.empty())
        return Outcome::Fail(e);
    d.head["o_disj"] = NumberOf(disj);
    d.head["o_deposit"] = NumberOf(d.deposit);
    d.head["o_auditing"] = d.auditing;
    // `o_dism` differs by side: for purchase orders it is the goods total before the discount, for
    // sales orders the amount after it. With goods of 100 and a discount of 5 it is 100 or 95,
    // while `o_amount` is 95 in both.
    if (IsPurchaseOrder(kind)) {
        d.head["o_dism"] = NumberOf(total);
        d.head["o_amount"] = NumberOf(payable);
    } else {
        d.head["o_dism"] = NumberOf(payable);
        d.head["o_amount"] = NumberOf(payable);
    }
    d.head.erase("SubData");
    d.staff = IntOf(Member(head, "o_StaffID"));
    UpsertDoc(db, account, d, old.has_value());
    // The lines are replaced as a whole. This keeps the links of the stock documents intact
    // because stored lines came through with their old ids.
    DeleteLines(db, account, id);
    for (const LineRow& l : lines)
        InsertLine(db, account, id, l);

    RefreshOrderDeposit(db, account, id);
    // A deposit paid on a purchase order leaves the account and is booked below zero; one received
    // on a sales order is booked above it.
    PutCash(db, account, id, d.cashAccount, d.date, IsPurchaseOrder(kind) ? -d.deposit : d.deposit);
    // The price remembered for the partner is per base unit, amount over base quantity, so it does
    // not depend on the unit the line was entered in.
    if (d.partner > 0)
        for (const LineRow& l : lines)
            if (l.qty > 0)
                SetLastItemPrice(db, account, l.commodity, d.partner, IsPurchaseOrder(kind),
                                 MulDiv(l.amount, kScale, l.qty));
    return LoggedSave(db, account, tx, log, kind, id, audit, old.has_value(), oldReply, ReadOrder);
}

Outcome UnauditOrder(Db& db, const Caller& who, std::int64_t orderId, const LogWriter& log) {
    return Unaudit(db, who, orderId, kOrder, "o_auditing", ReadOrder, false, log);
}

Outcome DeleteOrder(Db& db, const Caller& who, std::int64_t orderId, const LogWriter& log) {
    Transaction tx(db);
    const auto d = LoadDoc(db, who.account, orderId);
    if (const char* refusal = ChangeRefusal(OfFamily(d, kOrder), who, true))
        return Outcome::Fail(refusal);
    if (!StockDocsOfOrder(db, who.account, orderId).empty())
        return Outcome::Fail("该订单已有入库或出库单据，不能删除！");
    // Needed besides the test above: a stock line can name a line of this order even though its
    // document names no order in its head.
    for (const LineRow& l : LoadLines(db, who.account, orderId))
        if (ReceivedQty(db, who.account, l.id) != 0)
            return Outcome::Fail("该订单已有入库或出库数量，不能删除！");
    const Json before = ReadOrder(db, who.account, orderId);
    DeleteLines(db, who.account, orderId);
    DropMoney(db, who.account, orderId);
    DeleteDocumentRow(db, who.account, orderId);
    if (log)
        log(d->reCode, orderId, "删除", wire::DumpCompact(before));
    return Committed(tx, orderId, Json());
}

// --- public: stock documents -------------------------------------------------------------------

namespace {

// The stored document as the client reads it; `cm` may already hold its commodities.
Json ReadStockDocumentWith(Db& db, std::int64_t account, std::int64_t docId, CommodityCache& cm) {
    const auto d = LoadDoc(db, account, docId);
    if (!d || d->family != kStock)
        return Json();
    Json r = StockHeadReply(*d);
    r["JSR"] = StaffName(db, account, IntOf(Member(d->head, "SR_StaffID")));
    Scaled balance = 0;
    if (d->orderId > 0)
        if (const auto o = LoadDoc(db, account, d->orderId))
            balance = std::max<Scaled>(0, o->deposit - DepositUsed(db, account, o->id, -1));
    r["FABalance"] = NumberOf(balance);
    std::map<std::int64_t, std::string> depotNames;
    Json sub = Json::array();
    for (const LineRow& l : LoadLines(db, account, d->id)) {
        Json row = l.body;
        row["SRE_ID"] = l.id;
        row["SRE_CmID"] = l.commodity;
        row["SRE_CDeptcd"] = l.depot;
        row["SRE_CostQty"] = NumberOf(l.qty);
        row["SRE_BQty"] = NumberOf(l.qty);
        row["SRE_Auditing"] = d->auditing;
        // These kinds move at the moving average, so their cost comes from the movement and may
        // change with earlier documents. A 10002 receipt keeps the cost that SaveStockDocument put
        // into the body.
        if (Direction(d->reCode) < 0 || d->reCode == 10006) {
            const Scaled cost = LineCost(db, account, l.id);
            // Issues carry a negative cost in the movement. The reply shows it without the sign,
            // and the unit cost below is per base unit.
            const Scaled absCost = cost < 0 ? -cost : cost;
            row["SRE_CostAmount"] = NumberOf(absCost);
            row["SRE_CostPrice"] = NumberOf(l.qty > 0 ? MulDiv(absCost, kScale, l.qty) : 0);
        }
        const Commodity& c = cm.get(l.commodity);
        PutCommodityKeys(row, c, l.commodity);
        auto depot = depotNames.find(l.depot);
        if (depot == depotNames.end())
            depot = depotNames.emplace(l.depot, DepotName(db, account, l.depot)).first;
        row["d_dname"] = depot->second;
        sub.push_back(std::move(row));
    }
    r["SubData"] = std::move(sub);
    return r;
}

} // namespace

Json ReadStockDocument(Db& db, std::int64_t account, std::int64_t docId) {
    CommodityCache cm(db, account);
    return ReadStockDocumentWith(db, account, docId, cm);
}

// The steps depend on each other: take back the old effect, read the lines, settle the amounts and
// shares, store document and lines with their movements, recompute the chains, and then book the
// money. All of it runs in one transaction, so a refusal late in the work still leaves the stored
// document as it was.
Outcome SaveStockDocument(Db& db, const Caller& who, const Json& payload, const LogWriter& log) {
    const Json& head = Member(payload, "MainData");
    const Json& rows = Member(payload, "SubData");
    if (!head.is_object())
        return Outcome::Fail("单据数据格式错误，无法保存！");
    const int kind = StockKindOf(head);
    if (!IsStockKind(kind))
        return Outcome::Fail(kWrongKind);
    const bool audit = AuditFlag(payload, head, "SR_Auditing");
    const std::int64_t account = who.account;
    const int dir = Direction(kind);
    Transaction tx(db);
    std::int64_t id = IntOf(Member(head, "SR_ID"));
    CommodityCache cm(db, account);
    std::map<PairKey, ChainStart> changes;
    // The order named before and the one named now, and also orders reached through single lines.
    // Their deposit items are refreshed at the end, once the document is stored.
    std::set<std::int64_t> touchedOrders;
    StoredDoc stored;
    if (const char* refusal = OpenSave(
            db, who, kStock, id,
            [&](int k) { return IsStockKind(k) && IsStockIn(k) == IsStockIn(kind); },
            ReadStockDocument, stored))
        return Outcome::Fail(refusal);
    auto& [old, oldLines, oldReply] = stored;
    if (old) {
        // The stored effect goes first, computed from the stored rows alone.
        const std::string refusal = ReverseStock(db, account, *old, oldLines, cm, changes);
        if (!refusal.empty())
            return Outcome::Fail(refusal);
        if (old->orderId > 0)
            touchedOrders.insert(old->orderId);
    }

    DocRow d;
    d.id = id;
    d.family = kStock;
    d.reCode = kind;
    d.series = SeriesOf(kind);
    d.date = DocumentDate(TextOf(head, "SR_Date"));
    d.partner = IntOf(Member(head, "SR_SuppID"));
    d.user = old ? old->user : who.user;
    d.saveDate = NowText();
    d.auditing = audit ? 1 : 0;
    d.audDate = audit ? NowText() : std::string();
    const std::int64_t tsId = IntOf(Member(head, "SR_TSID"));
    d.orderId = IntOf(Member(head, "SR_OderID"));
    std::string orderCode;
    if (d.orderId > 0) {
        const auto o = LoadDoc(db, account, d.orderId);
        // The order must exist and be of the same side. Its code is copied into the head, so the
        // client's own text for it is not used.
        if (!o || o->family != kOrder || !OrderFitsStock(o->reCode, kind))
            return Outcome::Fail("关联的订单不存在，可能已被删除！");
        orderCode = o->code;
        touchedOrders.insert(d.orderId);
    }

    std::vector<LineRow> lines;
    std::vector<int> lineNos;      // each line's place in what was sent, for the messages
    std::vector<Scaled> sentFees;  // each line's fee share as sent
    std::vector<LineFigures> figs; // each line's quantity, price and amount as read
    std::set<std::int64_t> kept, knownDepots;
    __int128 goodsSum = 0;
    int seq = 0, lineNo = 0;
    if (rows.is_array()) {
        for (const Json& row : rows) {
            ++lineNo;
            LineRow l;
            if (!TakesStockLine(row, l))
                continue;
            const Commodity& c = cm.get(l.commodity);
            if (!c.found)
                return Outcome::Fail(UnknownCommodity(l.commodity));
            // The line's own warehouse comes first and the head's is the fallback. Each warehouse
            // is looked up once and then remembered, which spares a query a line.
            l.depot = IntOf(Member(row, "SRE_CDeptcd"));
            if (l.depot <= 0)
                l.depot = IntOf(Member(head, "SR_DepotID"));
            if (l.depot <= 0 || (!knownDepots.count(l.depot) && !DepotExists(db, account, l.depot)))
                return Outcome::Fail("商品“" + wire::ValueText(c.keys["c_Name"]) +
                                     "”的仓库不存在，无法保存！");
            knownDepots.insert(l.depot);
            // The base quantity comes from the line's own quantity and unit, never from the
            // client's SRE_CostQty; the kind gives the direction.
            LineFigures fig;
            if (std::string e = ReadLineFigures(row, kStockKeys, lineNo, c, fig); !e.empty())
                return Outcome::Fail(e);
            Scaled fee = 0;
            if (std::string e = ReadField(row, "SRE_Fre", kShareBound, lineNo, "费用", fee);
                !e.empty())
                return Outcome::Fail(e);
            // Set before the serials are checked, because JoinLineSerials compares their number
            // with the base quantity.
            l.qty = fig.baseQty;
            l.amount = fig.amount;
            l.codes = Trim(TextOf(row, "SRE_IMEI"));
            l.prodDate = DateOf(TextOf(row, "SRE_ShSDate"));
            if (c.imei) {
                if (std::string e = JoinLineSerials(c, l); !e.empty())
                    return Outcome::Fail(e);
            } else if (c.shelf && l.codes.empty() && l.prodDate.empty()) {
                return Outcome::Fail("商品“" + wire::ValueText(c.keys["c_Name"]) +
                                     "”需要生产日期！");
            }
            const int oeKind = static_cast<int>(IntOf(Member(row, "SRE_OEReCode")));
            const std::int64_t oe = IntOf(Member(row, "SRE_OEID"));
            // An order line only when the line names an order kind; a stock-taking line
            // carries the record id in the same key.
            if (tsId == 0 && oe > 0 && IsOrderKind(oeKind) && OrderFitsStock(oeKind, kind)) {
                Stmt q(db, "SELECT d.doc_id FROM ledger_line l JOIN ledger_doc d ON "
                           "d.account_id = l.account_id AND d.doc_id = l.doc_id WHERE "
                           "l.account_id = ? AND l.line_id = ? AND d.family = 'order'");
                // The line is linked only if the order line is still stored; otherwise it is saved
                // without a link. The order found here counts as touched even if the head names
                // none.
                q.bind(1, account).bind(2, oe);
                if (q.step()) {
                    l.orderLine = oe;
                    touchedOrders.insert(q.integer(0));
                }
            }
            const std::int64_t sent = IntOf(Member(row, "SRE_ID"));
            l.id = StoredLineId(oldLines, sent, kept); // new lines get theirs all at once below
            l.seq = ++seq;
            // Unlike an order line, the whole row is kept and only the client's helper members are
            // removed. The figures are then overwritten with what was read.
            l.body = row;
            for (const char* k : {"SRE_Old_CID", "SRE_Old_DID", "SRE_Old_IMEI", "SRE_Old_Qty",
                                  "SRE_Old_Amount", "SRE_Old_Date", "SRE_IsDell"})
                l.body.erase(k);
            l.body["SRE_Qty"] = NumberOf(fig.qty);
            l.body["SRE_Price"] = NumberOf(fig.price);
            l.body["SRE_Amount"] = NumberOf(l.amount);
            l.body["SRE_Tax"] = NumberOf(fig.taxRate);
            l.body["SRE_CostQty"] = NumberOf(l.qty);
            l.body["SRE_BQty"] = NumberOf(l.qty);
            l.body["SRE_IMEI"] = l.codes;
            // The member has two meanings: the order line when one was linked, or the stock-taking
            // record when the document comes from a stock-taking. In other cases it is 0, so an
            // order line that no longer exists is not stored.
            l.body["SRE_OEID"] = l.orderLine > 0 ? l.orderLine : (tsId > 0 ? oe : 0);
            l.body["SRE_ReCode"] = std::to_string(kind);
            l.body["SRE_Date"] = d.date;
            goodsSum += l.amount;
            lines.push_back(std::move(l));
            lineNos.push_back(lineNo);
            sentFees.push_back(fee);
            figs.push_back(fig);
        }
    }
    if (lines.empty())
        return Outcome::Fail("一行有效数据都没有录入，保存不了啊！！");
    // Has to come before the lines are inserted and after the loop, which leaves new lines at id
    // 0.
    GiveNewLineIds(db, account, lines);

    Scaled goods = 0, disj = 0, fre = 0;
    if (!FitsScaled(goodsSum, &goods) || goods > kAmountBound.max)
        return Outcome::Fail("商品金额合计超出范围！");
    for (const auto& [key, field, target] :
         {std::tuple{"SR_Disj", "折扣金额", &disj}, std::tuple{"SR_Fre", "其它费用", &fre},
          std::tuple{"SR_Deposit", "定金核销", &d.deposit},
          std::tuple{"SR_Paym", IsStockIn(kind) ? "本次实付" : "本次实收", &d.paym}})
        if (std::string e = ReadField(head, key, kAmountBound, 0, field, *target); !e.empty())
            return Outcome::Fail(e);
    if (disj < 0)
        return Outcome::Fail("折扣金额不能小于零！");
    if (disj > goods)
        return Outcome::Fail("折扣金额不能大于商品金额！");
    // Goods of 100 with a discount of 5 and a fee of 10 make 105. It is this sum that must stay
    // between zero and the bound.
    d.amount = goods - disj + fre;
    if (d.amount < 0)
        return Outcome::Fail(IsStockIn(kind) ? "应付货款不能小于零！" : "应收货款不能小于零！");
    if (d.amount > kAmountBound.max)
        return Outcome::Fail(IsStockIn(kind) ? "应付货款超出范围！" : "应收货款超出范围！");
    std::vector<Scaled> fees;
    if (!FeeShares(fre, sentFees, lines, fees))
        return Outcome::Fail("各行的费用分摊合计与其它费用不符！");
    // The document discount lowers the goods' cost, spread like the fee by the lines' amounts.
    std::vector<Scaled> amounts;
    for (const LineRow& l : lines)
        amounts.push_back(l.amount);
    const std::vector<Scaled> discounts = SpreadCents(disj, amounts);
    std::vector<Scaled> ownCosts(lines.size(), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LineRow& l = lines[i];
        // Example: lines of 60 and 40 with a fee of 10 and a discount of 5. The fee goes 6 and 4
        // and the discount 3 and 2, so 66 and 44 are booked and a receipt costs 63 and 42. The
        // costs add up to 105, the amount of the document.
        const Scaled booked = l.amount + fees[i];
        l.body["SRE_Fre"] = NumberOf(fees[i]);
        l.body["SRE_BAmount"] = NumberOf(booked);
        l.body["SRE_BPrice"] = NumberOf(MulDiv(booked, kScale, l.qty));
        // Only a 10002 receipt sets its own cost. For the other kinds `ownCosts` stays 0 and the
        // chain supplies the cost.
        if (kind == 10002) {
            ownCosts[i] = booked - discounts[i];
            if (ownCosts[i] < 0)
                return Outcome::Fail(LinePrefix(lineNos[i]) + "的成本不能小于零！");
            l.body["SRE_CostAmount"] = NumberOf(ownCosts[i]);
            l.body["SRE_CostPrice"] = NumberOf(MulDiv(ownCosts[i], kScale, l.qty));
        }
    }
    if (d.deposit < 0 || d.paym < 0)
        return Outcome::Fail("冲抵定金和实付金额不能小于零！");
    if (d.deposit > 0) {
        if (d.orderId <= 0)
            return Outcome::Fail("没有关联订单，不能冲抵定金！");
        const auto o = LoadDoc(db, account, d.orderId);
        // The document's own stored share is left out of what is used. With a deposit of 500 and
        // 300 set off by this document, saving it again may use up to 500 if no other document
        // took any.
        if (d.deposit > o->deposit - DepositUsed(db, account, d.orderId, id))
            return Outcome::Fail("冲抵的定金超过了订单剩余的定金！");
    }
    d.cashAccount = AccountValue(TextOf(head, "SR_Account"));
    if (d.paym > 0 && d.cashAccount.empty())
        return Outcome::Fail("有付款金额时必须选择结算账户！");
    d.code = AssignNumber(db, account, d.series, TextOf(head, "SR_Code"), id);
    d.head = head;
    d.head["SR_ID"] = id;
    d.head["SR_Code"] = d.code;
    d.head["SR_ReCode"] = std::to_string(kind);
    d.head["SR_Date"] = d.date;
    d.head["SR_OderID"] = d.orderId;
    d.head["SR_OderCd"] = orderCode;
    d.head["SR_CmmDtAmount"] = NumberOf(goods);
    if (std::string e = KeepDiscountRatio(d.head, "SR_Disr"); !e.empty())
        return Outcome::Fail(e);
    d.head["SR_Disj"] = NumberOf(disj);
    d.head["SR_Fre"] = NumberOf(fre);
    d.head["SR_Dism"] = NumberOf(goods - disj);
    d.head["SR_Amount"] = NumberOf(d.amount);
    d.head["SR_Deposit"] = NumberOf(d.deposit);
    d.head["SR_Paym"] = NumberOf(d.paym);
    d.head["SR_Auditing"] = d.auditing;
    d.head["SR_TSID"] = tsId;
    // The warehouse list the lists filter on, from the stored lines.
    d.head["SR_DeptNm"] = HeadDepotList(db, account, lines);
    d.state = Trim(TextOf(head, "SR_State"));
    d.staff = IntOf(Member(head, "SR_StaffID"));
    // Money paid (or received) beyond the amount stays the partner's as an open item of its own.
    const Scaled surplus = d.paym + d.deposit - d.amount;
    // Paying 120 on an amount of 100 leaves a surplus of 20, kept under an item id of its own.
    // That id is used again on later saves, so that write-offs which name it still find it.
    const std::int64_t oldAdvance = old ? old->advanceItem : 0;
    const Scaled advanceSettled = oldAdvance > 0 ? ItemSettled(db, account, oldAdvance) : 0;
    // Once part of the surplus was written off, it may not fall below that part or pass to another
    // partner. With 15 written off, a surplus lowered from 20 to 10 is refused.
    if (advanceSettled > 0 && (surplus < advanceSettled || old->partner != d.partner))
        return Outcome::Fail(kAdvanceWrittenOff);
    d.advanceItem = surplus > 0 && d.partner > 0
                        ? (oldAdvance > 0 ? oldAdvance : NextSequenceValue(db, account, "document"))
                        : 0;
    {
        // A set gives each warehouse once and in rising order for the stock-taking check.
        std::set<std::int64_t> seenDepots;
        for (const LineRow& l : lines)
            seenDepots.insert(l.depot);
        std::vector<std::int64_t> lineDepots(seenDepots.begin(), seenDepots.end());
        if (std::string e = LinkTakeStock(db, account, id, kind, tsId, lineDepots); !e.empty())
            return Outcome::Fail(e);
    }
    if (!old) {
        // The lines below go in in line order onto a document that has none yet.
        std::vector<std::int64_t> seen;
        std::string list = ",";
        for (const LineRow& l : lines)
            if (std::find(seen.begin(), seen.end(), l.depot) == seen.end()) {
                // Ids in the order of their first line, such as ",3,7,". That is the order the
                // stock list builds from the lines when the column is empty, so both ways show the
                // same text.
                seen.push_back(l.depot);
                list += std::to_string(l.depot) + ',';
            }
        d.listDepots = std::move(list);
    }
    UpsertDoc(db, account, d, old.has_value());
    DeleteLines(db, account, id);

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LineRow& l = lines[i];
        InsertLine(db, account, id, l);
        const std::string refusal = MoveSerials(db, account, cm.get(l.commodity), l, dir);
        if (!refusal.empty())
            return Outcome::Fail(refusal);
        // Receipts bring their own cost (amount + fee share - discount share); issues and
        // returns move at the moving average.
        const bool fixed = kind == 10002;
        Stmt mv(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                    "depot_id, move_date, qty, cost, at_average, own_cost) VALUES (?, ?, ?, ?, "
                    "?, ?, ?, ?, ?, ?)");
        mv.bind(1, account).bind(2, l.id).bind(3, id).bind(4, l.commodity).bind(5, l.depot);
        // The quantity carries the direction. A movement at the average goes in with a cost of 0
        // for now, and the recomputation below fills it in along with the running balances.
        mv.bind(6, d.date).bind(7, dir * l.qty).bind(8, ownCosts[i]).bind(9, fixed ? 0 : 1);
        mv.bind(10, ownCosts[i]).run();
        NoteChange(changes, l.commodity, l.depot, d.date, id);
    }
    // Runs once, after the movements of all lines are in, so that lines sharing a commodity and
    // warehouse are costed together and in order.
    if (std::string refusal = RecomputeAll(db, account, changes); !refusal.empty())
        return Outcome::Fail(refusal);

    // Money: the partner's open item, settled at once by payment and deposit; the account.
    const BalanceKind bk = IsStockIn(kind) ? BalanceKind::Payable : BalanceKind::Receivable;
    // Purchases and sales raise what is owed, and the two returns lower it. An advance gets the
    // opposite sign further down.
    const int direction = (kind == 10002 || kind == 10005) ? 1 : -1;
    // Receipts and payments may have written off part of the item: keep it, within the amount.
    const Scaled writtenOff = WrittenOffByFinance(db, account, id);
    // What finance documents wrote off comes on top of payment and deposit. With an amount of 100
    // and 30 written off, a payment of 60 still fits, but 80 would make 110 and is refused. The
    // partner has to stay the same as well.
    if (writtenOff > 0 &&
        (!old || old->partner != d.partner || d.paym + d.deposit + writtenOff > d.amount))
        return Outcome::Fail(kWrittenOff);
    if (const Scaled invoiced = InvoicedOf(db, account, id);
        invoiced > 0 &&
        (!old || old->partner != d.partner || old->reCode != kind || invoiced > d.amount))
        return Outcome::Fail(kInvoiced);
    // Settled at once up to the amount; what was paid beyond it lives in the advance item. Thanks
    // to the check above, the written-off part does not push the settled sum over the amount.
    PutOpenItem(db, account, id, d.partner, bk, direction, kind, d.date, d.amount,
                std::min(d.amount, d.paym + d.deposit) + writtenOff);
    // A partner of 0 and an amount of 0 make PutOpenItem delete the old advance and put nothing in
    // its place.
    if (oldAdvance > 0 && oldAdvance != d.advanceItem)
        PutOpenItem(db, account, oldAdvance, 0, bk, 0, kind, d.date, 0, 0);
    if (d.advanceItem > 0)
        PutOpenItem(db, account, d.advanceItem, d.partner, bk, -direction, kind, d.date, surplus,
                    advanceSettled);
    // Money comes in for a sale and for goods returned to the supplier; for the other two kinds it
    // goes out and is booked below zero.
    const bool moneyIn = kind == 10005 || kind == 10003;
    PutCash(db, account, id, d.cashAccount, d.date, moneyIn ? d.paym : -d.paym);
    // After the document row is stored, because the used deposit is summed from the stored rows.
    // An order the document no longer names gets its deposit back here.
    for (std::int64_t o : touchedOrders)
        RefreshOrderDeposit(db, account, o);
    // Returns do not change the remembered price; only a purchase or a sale does.
    if (d.partner > 0 && (kind == 10002 || kind == 10005))
        for (const LineRow& l : lines)
            SetLastItemPrice(db, account, l.commodity, d.partner, kind == 10002,
                             MulDiv(l.amount, kScale, l.qty));
    // The reply reads the stored rows back once they are stored, outside the writers' turn,
    // with the commodities this save has loaded already.
    Outcome o =
        LoggedSave(tx, log, kind, id, audit, old.has_value(), OldDocument(oldReply), Json());
    o.doc = ReadStockDocumentWith(db, account, id, cm);
    return o;
}

Outcome UnauditStockDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    // An offset settled against the document's open items relies on it as it stands.
    if (const auto d = LoadDoc(db, who.account, docId);
        d &&
        (UsedByWriteOff(db, who.account, docId) || UsedByWriteOff(db, who.account, d->advanceItem)))
        return Outcome::Fail(kUsedByWriteOff);
    return Unaudit(db, who, docId, kStock, "SR_Auditing", ReadStockDocument, true, log);
}

Outcome DeleteStockDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    Transaction tx(db);
    const auto d = LoadDoc(db, who.account, docId);
    if (const char* refusal = ChangeRefusal(OfFamily(d, kStock), who, true))
        return Outcome::Fail(refusal);
    if (!IsStockKind(d->reCode))
        return Outcome::Fail("单据类型错误，无法删除！");
    // The document's own item and its advance have separate ids, and either may be used by an
    // offset, so both are asked for.
    if (UsedByWriteOff(db, who.account, docId) || UsedByWriteOff(db, who.account, d->advanceItem))
        return Outcome::Fail(kUsedByWriteOff);
    if (WrittenOffByFinance(db, who.account, docId) > 0)
        return Outcome::Fail(kWrittenOff);
    if (InvoicedOf(db, who.account, docId) > 0)
        return Outcome::Fail(kInvoiced);
    if (d->advanceItem > 0 && ItemSettled(db, who.account, d->advanceItem) > 0)
        return Outcome::Fail(kAdvanceWrittenOff);
    // Read before ReverseStock, since the costs in the reply come from the movements it deletes.
    const Json before = ReadStockDocument(db, who.account, docId);
    CommodityCache cm(db, who.account);
    std::map<PairKey, ChainStart> changes;
    const std::vector<LineRow> lines = LoadLines(db, who.account, docId);
    const std::string refusal = ReverseStock(db, who.account, *d, lines, cm, changes);
    if (!refusal.empty())
        return Outcome::Fail(refusal);
    // Runs inside FinishDelete once the document row is gone. The order's deposit is then summed
    // without this document and becomes free again.
    return FinishDelete(db, who.account, tx, *d, changes, before, log, [&] {
        DropMoney(db, who.account, docId);
        if (d->advanceItem > 0)
            DropMoney(db, who.account, d->advanceItem);
        UnlinkTakeStock(db, who.account, docId);
        if (d->orderId > 0)
            RefreshOrderDeposit(db, who.account, d->orderId);
    });
}

// --- public: lists -----------------------------------------------------------------------------

bool ParseStockListQuery(const Json& args, StockListQuery& out, std::string& message) {
    static const std::set<std::string> states = {"进货入库", "其它入库", "盘盈入库", "订单入库",
                                                 "销售出库", "其它出库", "盘亏出库", "订单出库"};
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    out.findTxt = Trim(TextOf(args, "findTxt"));
    out.partnerId = IntOf(Member(args, "CustID"));
    // A date that does not read leaves this side of the period open, unlike ReadListPeriod, which
    // refuses it.
    out.fromDate = DateOf(TextOf(args, "sDate"));
    out.toDate = DateOf(TextOf(args, "eDate"));
    const std::string dateType = Trim(TextOf(args, "DateType"));
    if (dateType.empty() || dateType == "SR_Date")
        out.bySaveDate = false;
    else if (dateType == "SR_SaveDate")
        out.bySaveDate = true;
    else {
        message = "查询条件格式错误：日期类型！";
        return false;
    }
    for (const std::string& piece : SplitCodeList(TextOf(args, "SR_State"), true)) {
        std::string s = piece;
        // The categories may come quoted, as for an SQL list: '进货入库','订单入库'. The quotes are
        // removed and each name is then compared with the known ones.
        s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
        s.erase(std::remove(s.begin(), s.end(), '\''), s.end());
        s = Trim(s);
        if (s.empty())
            continue;
        if (!states.count(s)) {
            message = "查询条件格式错误：单据类别！";
            return false;
        }
        out.states.push_back(s);
    }
    out.depotName = Trim(TextOf(args, "SR_DeptNm"));
    for (const std::string& piece : SplitCodeList(TextOf(args, "tblType"), true)) {
        const int k = static_cast<int>(IntOf(Json(piece)));
        if (!IsStockKind(k)) {
            message = "查询条件格式错误：单据类型！";
            return false;
        }
        out.kinds.push_back(k);
    }
    // No kind given means all four stock kinds.
    if (out.kinds.empty())
        out.kinds = {10002, 10003, 10005, 10006};
    return true;
}

namespace {

// What a stock list row shows, as views into the statement or into a row held for the page's
// second read.
struct StockListRow {
    std::int64_t id = 0, recode = 0, auditing = 0, user = 0;
    std::int64_t amount = 0, deposit = 0, paym = 0;
    std::string_view code, date, audDate, saveDate, state;
    std::string_view supp, cmmdts, node, orderCd, disj, fre;
};

// The row into `scratch`, with gaps for the warehouses' and the staff member's names.
void WriteStockListRow(std::string& scratch, StockRowText& out, const StockListRow& p) {
    // `scratch` is shared by the rows of a list and keeps its capacity, so that most of the
    // growing happens once.
    scratch.clear();
    {
        RowText r(scratch);
        r.integer("SR_ID", p.id).text("SR_Code", p.code).text("SR_Date", p.date);
        r.text("SR_SuppNm", p.supp).json("SR_DeptNm", {});
        // An empty value was written for SR_DeptNm, so this offset lies just where the value
        // belongs. StockRowNames::write puts the names in there, which lets a cached row outlive a
        // renamed warehouse or staff member.
        out.depotsAt = scratch.size();
        r.text("SR_State", p.state).json("JSR", {});
        out.staffAt = scratch.size();
        r.text("SR_Cmmdts", p.cmmdts);
        r.json("SR_Disj", p.disj).json("SR_Fre", p.fre);
        r.scaled("SR_Amount", p.amount).scaled("SR_Deposit", p.deposit).scaled("SR_Paym", p.paym);
        r.text("SR_OderCd", p.orderCd).integer("SR_Auditing", p.auditing);
        r.text("SR_AudDate", p.audDate).text("SR_Node", p.node);
        char recode[24];
        const auto end = std::to_chars(recode, recode + sizeof recode, p.recode).ptr;
        r.text("SR_ReCode", std::string_view(recode, static_cast<size_t>(end - recode)));
        r.integer("SR_UserID", p.user).text("SR_SaveDate", p.saveDate);
    }
    // Sized to the row: a cached row keeps no spare capacity.
    out.text.assign(scratch);
}

// ",name,name," of a ",id,id," warehouse list, into `out`.
void DepotListNames(std::string_view ids, const DepotNameMap& names, std::string& out) {
    out.assign(1, ',');
    // Begins after the leading comma. ",3,7," with the names A and B gives ",A,B,", and a lone
    // comma gives a lone comma.
    for (size_t at = 1; at < ids.size();) {
        const size_t comma = ids.find(',', at);
        const size_t stop = comma == std::string_view::npos ? ids.size() : comma;
        std::int64_t depot = 0;
        std::from_chars(ids.data() + at, ids.data() + stop, depot);
        out += names(depot);
        out += ',';
        at = stop + 1;
    }
}

// The names a list's rows show, as they stand now, each written as JSON once per list.
class StockRowNames {
public:
    StockRowNames(Db& db, std::int64_t account) : staff_(db, account), depots_(db, account) {}
    void write(std::string& out, const StockRowText& row) {
        // Three pieces of the stored text with the two names between them. It works because the
        // first gap lies before the second in the text.
        out.append(row.text, 0, row.depotsAt);
        out += depotsJson(row.depots);
        out.append(row.text, row.depotsAt, row.staffAt - row.depotsAt);
        out += staffJson(row.staff);
        out.append(row.text, row.staffAt, std::string::npos);
    }

private:
    const std::string& depotsJson(const std::string& ids) {
        // Cached by the whole id list, as many rows share the same warehouses and the joined,
        // escaped text can be used again.
        auto it = depotsJson_.find(ids);
        if (it == depotsJson_.end()) {
            DepotListNames(ids, depots_, names_);
            std::string json;
            wire::AppendJsonString(json, names_);
            it = depotsJson_.emplace(ids, std::move(json)).first;
        }
        return it->second;
    }
    const std::string& staffJson(std::int64_t id) {
        auto it = staffJson_.find(id);
        if (it == staffJson_.end()) {
            std::string json;
            wire::AppendJsonString(json, staff_(id));
            it = staffJson_.emplace(id, std::move(json)).first;
        }
        return it->second;
    }
    PartnerNameMap staff_;
    const DepotNameMap depots_;
    std::unordered_map<std::string, std::string> depotsJson_;
    std::unordered_map<std::int64_t, std::string> staffJson_;
    // Working space for DepotListNames, kept so that it is not allocated for each list.
    std::string names_;
};

} // namespace

bool WriteStockDocumentList(Db& db, const Caller& who, const StockListQuery& query,
                            RowStream& rows) {
    // One statement per page over the list's covering index: every filter but the search text
    // is in its SQL.
    static const PageOrder kOrder{"d.doc_date", "d.doc_id", /*newestFirst=*/true};
    // `keysOnly`: the page's documents and versions alone, to find their rows in the cache.
    const auto pageQuery = [&](const std::optional<PageKey>& after, bool keysOnly) {
        // Both forms share the same filters, order and page size, so the keys read first and the
        // full rows read after them cover the same page.
        reports::Query q;
        if (keysOnly)
            q.sql("SELECT d.doc_id, d.doc_date, d.list_ver");
        else
            q.sql("SELECT d.doc_id, d.doc_date, d.code, d.recode, d.auditing, d.aud_date, "
                  "d.user_id, d.save_date, d.amount, d.deposit, d.paym, d.state, d.staff_id, "
                  "d.list_supp, d.list_cmmdts, d.list_node, d.list_ordercd, d.list_disj, "
                  "d.list_fre, d.list_depots, (d.list_supp IS NULL OR d.list_cmmdts IS NULL OR "
                  "d.list_node IS NULL OR d.list_ordercd IS NULL OR d.list_disj IS NULL OR "
                  "d.list_fre IS NULL) + 2 * (d.list_depots IS NULL), d.list_ver");
        q.sql(" FROM ledger_doc d INDEXED BY ledger_doc_stock_list WHERE d.account_id = ? AND "
              "d.family = 'stock'")
            .val(who.account);
        q.in("d.recode", query.kinds);
        AddSeek(q, kOrder, after);
        // Entry dates are stored with their time: the day's end is the last second of it.
        const char* column = query.bySaveDate ? "d.save_date" : "d.doc_date";
        if (!query.fromDate.empty())
            q.sql(std::string(" AND ") + column + " >= ?").val(query.fromDate);
        // A save date holds a time as well. The added text sorts after any real time, so
        // "2024-05-06 23:59:59" is still within the 6th; a document date has no time and is
        // compared as it is.
        if (!query.toDate.empty())
            q.sql(std::string(" AND ") + column + " <= ?")
                .val(query.bySaveDate ? query.toDate + " 99:99:99" : query.toDate);
        if (query.partnerId > 0)
            q.sql(" AND d.partner_id = ?").val(query.partnerId);
        if (!query.states.empty())
            q.in("d.state", query.states);
        if (!query.depotName.empty())
            q.sql(" AND EXISTS (SELECT 1 FROM ledger_line l JOIN depot dp ON dp.d_ID = "
                  "l.depot_id AND dp.UserCode = l.account_id WHERE l.account_id = d.account_id "
                  "AND l.doc_id = d.doc_id AND dp.d_dname = ?)")
                .val(query.depotName);
        // An empty list means no limit. Otherwise one line in another warehouse hides the
        // document.
        if (!who.depots.empty()) {
            // Only documents whose every line is in one of the user's warehouses.
            q.sql(" AND NOT EXISTS (SELECT 1 FROM ledger_line l WHERE l.account_id = "
                  "d.account_id AND l.doc_id = d.doc_id");
            std::string list;
            for (size_t i = 0; i < who.depots.size(); ++i) {
                list += i ? ", ?" : "?";
                q.val(who.depots[i]);
            }
            q.sql(" AND l.depot_id NOT IN (" + list + "))");
        }
        if (!who.isMain && !who.seeOthers)
            q.sql(" AND (d.user_id = ? OR d.user_id = 0)").val(who.user);
        AddPage(q, kOrder);
        return q;
    };
    const auto found = [&](std::string_view text) { return HoldsText(text, query.findTxt); };
    // Which rows a list shows never depends on their text but for the search text; the text
    // itself is the same for every caller. So rows are shared only where no text is searched.
    StockRowCache* cache = nullptr;
    if (query.findTxt.empty() && StockRowCache::enabled())
        // A store in memory has no name to share rows under.
        if (const char* file = sqlite3_db_filename(db.handle(), "main"); file && *file)
            cache = &StockRowCache::Of(file);
    // Where the index lacks a head member or the warehouses (NULL), the row keeps its fields
    // until the page's heads or lines are read.
    struct Held {
        // Copies of the row's texts for the time between the statement and the second read. Which
        // of them are filled already depends on `needsHead`.
        bool needsHead = false, needsDepots = false;
        StockListRow view;
        std::string code, date, audDate, saveDate, state, supp, cmmdts, node, orderCd, disj, fre;
    };
    struct PageRow {
        std::shared_ptr<const StockRowText> row; // null: left out
        std::shared_ptr<StockRowText> building;
        std::unique_ptr<Held> held;
        std::int64_t version = 0; // 0: not to be cached
    };
    StockRowNames names(db, who.account);
    std::string scratch;
    // Fills one page row from the statement. False means that the search text was not found and
    // the row is dropped. When the head members are missing, that decision waits for `complete`,
    // which knows all the texts.
    const auto read = [&](const Stmt& s, PageRow& r) {
        StockListRow v;
        v.id = s.integer(0);
        v.date = s.view(1);
        v.code = s.view(2);
        v.recode = s.integer(3);
        v.auditing = s.integer(4);
        v.audDate = s.view(5);
        v.user = s.integer(6);
        v.saveDate = s.view(7);
        v.amount = s.integer(8);
        v.deposit = s.integer(9);
        v.paym = s.integer(10);
        v.state = s.view(11);
        // Two flags in one column: 1 when a head member is NULL, 2 when the warehouse list is.
        const std::int64_t missing = s.integer(20);
        const bool needsHead = (missing & 1) != 0, needsDepots = (missing & 2) != 0;
        if (!needsHead) {
            v.supp = s.view(13);
            v.cmmdts = s.view(14);
            v.node = s.view(15);
            v.orderCd = s.view(16);
            v.disj = s.view(17);
            v.fre = s.view(18);
            if (!found(v.code) && !found(v.supp) && !found(v.cmmdts) && !found(v.node))
                return false;
        }
        auto text = std::make_shared<StockRowText>();
        text->staff = s.integer(12);
        // Warehouses read from the lines follow what the lines hold, not the version.
        r.version = cache && !needsDepots && !s.isNull(21) ? s.integer(21) : 0;
        if (needsDepots)
            text->depots = ",";
        else
            text->depots = s.view(19);
        if (!needsHead && !needsDepots) {
            WriteStockListRow(scratch, *text, v);
            r.row = std::move(text);
            return true;
        }
        // Held for the page's second read: copies of what the statement's row gives.
        r.building = std::move(text);
        r.held = std::make_unique<Held>();
        Held& h = *r.held;
        h.needsHead = needsHead;
        h.needsDepots = needsDepots;
        h.code = v.code, h.date = v.date, h.audDate = v.audDate, h.saveDate = v.saveDate;
        h.state = v.state;
        if (!needsHead) {
            h.supp = v.supp, h.cmmdts = v.cmmdts, h.node = v.node, h.orderCd = v.orderCd;
            h.disj = v.disj, h.fre = v.fre;
        }
        // The texts in this copy point into the statement's row and stop being valid at its next
        // step. Only the numbers are used from it; `complete` points the texts at the strings held
        // here.
        h.view = v;
        return true;
    };
    // What a list row takes from the head; the rest of it is not built.
    static const std::vector<std::string_view> kHeadKeys = {"SR_SuppNm", "SR_Cmmdts", "SR_Disj",
                                                            "SR_Fre",    "SR_OderCd", "SR_Node"};
    // Runs once a page: one query for the missing heads and one for the missing warehouses,
    // however many rows need them. Rows that came complete or from the cache are left untouched.
    const auto complete = [&](Page<PageRow>& page) {
        std::vector<std::int64_t> heads, lines;
        for (size_t i = 0; i < page.rows.size(); ++i) {
            if (const Held* h = page.rows[i].held.get()) {
                if (h->needsHead)
                    heads.push_back(page.ids[i]);
                if (h->needsDepots)
                    lines.push_back(page.ids[i]);
            }
        }
        // Documents whose texts are known only now and do not hold the search text. Their `row`
        // stays null, and writePage leaves them out.
        std::set<std::int64_t> hidden;
        if (!heads.empty()) {
            reports::Query q;
            q.sql("SELECT doc_id, head FROM ledger_doc WHERE account_id = ?").val(who.account);
            q.in("doc_id", heads);
            EachRow(db, q, [&](const Stmt& s) {
                Held& h = *page.of(s.integer(0)).held;
                const Json head = MembersOfText(s.view(1), kHeadKeys);
                h.supp = TextOf(head, "SR_SuppNm");
                h.cmmdts = TextOf(head, "SR_Cmmdts");
                h.node = TextOf(head, "SR_Node");
                h.orderCd = TextOf(head, "SR_OderCd");
                h.disj = wire::DumpCompact(Member(head, "SR_Disj"));
                h.fre = wire::DumpCompact(Member(head, "SR_Fre"));
                if (!found(h.code) && !found(h.supp) && !found(h.cmmdts) && !found(h.node))
                    hidden.insert(s.integer(0));
            });
        }
        // The warehouses of those documents, each in the order of its first line.
        if (!lines.empty()) {
            std::int64_t doc = -1;
            std::string* ids = nullptr;
            std::vector<std::int64_t> seen;
            const char* sql = "SELECT doc_id, depot_id FROM ledger_line WHERE account_id = ?";
            EachRowOfPage(db, sql, who.account, lines, [&](const Stmt& l) {
                // A new document id starts a new list, so the rows of one document have to come
                // together. Warehouses are added at their first line and not again.
                if (l.integer(0) != doc) {
                    doc = l.integer(0);
                    ids = &page.of(doc).building->depots;
                    seen.clear();
                }
                const std::int64_t depot = l.integer(1);
                if (std::find(seen.begin(), seen.end(), depot) != seen.end())
                    return;
                seen.push_back(depot);
                *ids += std::to_string(depot) + ",";
            });
        }
        for (size_t i = 0; i < page.rows.size(); ++i) {
            PageRow& r = page.rows[i];
            if (!r.held)
                continue;
            if (!hidden.count(page.ids[i])) {
                Held& h = *r.held;
                StockListRow& v = h.view;
                v.code = h.code, v.date = h.date, v.audDate = h.audDate, v.saveDate = h.saveDate;
                v.state = h.state, v.supp = h.supp, v.cmmdts = h.cmmdts, v.node = h.node;
                v.orderCd = h.orderCd, v.disj = h.disj, v.fre = h.fre;
                WriteStockListRow(scratch, *r.building, v);
                r.row = std::move(r.building);
            }
            r.held.reset();
            r.building.reset();
        }
    };

    Page<PageRow> page;
    std::vector<StockRowCache::Key> keys;
    std::vector<std::shared_ptr<const StockRowText>> cached;
    std::unordered_map<std::int64_t, std::shared_ptr<const StockRowText>> hits;
    std::vector<std::pair<StockRowCache::Key, std::shared_ptr<const StockRowText>>> fresh;
    // Returns how many rows the query gave, not how many will be shown, so a page thinned out by
    // the search text is not taken for the last one.
    const auto readPage = [&](const std::optional<PageKey>& after, PageKey& last) {
        page.clear();
        hits.clear();
        std::int64_t got = 0;
        if (cache) {
            // The page's keys first: where every row is cached, that is all its reading.
            keys.clear();
            EachRow(db, pageQuery(after, true), [&](const Stmt& s) {
                // A missing version counts as 0, the value that marks a row as not to be cached.
                keys.push_back({who.account, s.integer(0), s.isNull(2) ? 0 : s.integer(2)});
                last.date.assign(s.view(1));
                last.id = keys.back().doc;
            });
            got = static_cast<std::int64_t>(keys.size());
            cache->find(keys, cached);
            // Also true for an empty page, which then returns 0 without the second query.
            if (std::all_of(cached.begin(), cached.end(), [](const auto& c) { return !!c; })) {
                // Nothing looks rows up by document on this page.
                for (size_t i = 0; i < keys.size(); ++i) {
                    page.ids.push_back(keys[i].doc);
                    page.rows.emplace_back().row = std::move(cached[i]);
                }
                return got;
            }
            for (size_t i = 0; i < keys.size(); ++i)
                if (cached[i])
                    hits.emplace(keys[i].doc, std::move(cached[i]));
        }
        got = 0;
        EachRow(db, pageQuery(after, false), [&](const Stmt& s) {
            ++got;
            // Noted before the row can be dropped by the search, so the next page begins after the
            // last row read and not after the last one shown.
            last = {s.text(1), s.integer(0)};
            PageRow r;
            if (const auto hit = hits.find(s.integer(0)); hit != hits.end())
                r.row = hit->second;
            else if (!read(s, r))
                return;
            page.add(s.integer(0), std::move(r));
        });
        complete(page);
        // After `complete`, when the rows put together in the second read have their text. Rows
        // taken from the cache carry version 0 and are not put in again.
        if (cache) {
            fresh.clear();
            for (size_t i = 0; i < page.rows.size(); ++i)
                if (const PageRow& r = page.rows[i]; r.version != 0 && r.row)
                    fresh.push_back({{who.account, page.ids[i], r.version}, r.row});
            if (!fresh.empty())
                cache->put(fresh);
        }
        return got;
    };
    const auto writePage = [&] {
        for (const PageRow& r : page.rows)
            if (r.row)
                names.write(rows.next(), *r.row);
    };
    return ReadInPages(db, rows, kOrder, readPage, writePage);
}

Json ListStockDocuments(Db& db, const Caller& who, const StockListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteStockDocumentList(db, who, query, rows); });
}

void FillListColumns(Db& db) {
    struct Row {
        std::int64_t account, id;
        std::string state;
        std::int64_t staff;
    };
    std::vector<Row> rows;
    {
        // Takes documents whose two columns are still at their initial values. One whose head
        // gives nothing either is not written, so it is looked at again on each run, while the
        // filled ones are not.
        Stmt q(db, "SELECT account_id, doc_id, family, head FROM ledger_doc WHERE family IN "
                   "('stock', 'order') AND state = '' AND staff_id = 0");
        while (q.step()) {
            const Json h = ObjectOfText(q.text(3));
            const bool stock = q.text(2) == kStock;
            Row r{q.integer(0), q.integer(1), stock ? Trim(TextOf(h, "SR_State")) : std::string(),
                  IntOf(Member(h, stock ? "SR_StaffID" : "o_StaffID"))};
            if (!r.state.empty() || r.staff != 0)
                rows.push_back(std::move(r));
        }
    }
    if (rows.empty())
        return;
    // The rows were gathered first and the query is closed by now, so the updates do not touch
    // what is being read; without any row to fill, no transaction is opened.
    Transaction tx(db);
    for (const Row& r : rows) {
        Stmt up(db, "UPDATE ledger_doc SET state = ?, staff_id = ? WHERE account_id = ? AND "
                    "doc_id = ?");
        up.bind(1, r.state).bind(2, r.staff).bind(3, r.account).bind(4, r.id).run();
    }
    tx.commit();
}

void FillRunningBalances(Db& db) {
    {
        // A row in ledger_run_fill means that the work is still to be done. It is deleted in the
        // same transaction as the updates, so a run that breaks off is repeated in full.
        Stmt q(db, "SELECT 1 FROM ledger_run_fill LIMIT 1");
        if (!q.step())
            return;
    }
    // The stored costs stand; only the balances after each movement are summed from them.
    Transaction tx(db);
    struct Fill {
        std::int64_t account, line;
        Scaled qty, value, lastQty, lastValue;
    };
    std::vector<Fill> fills;
    {
        // The order must be the one RecomputeChain walks in, by date, document and line within a
        // commodity and warehouse. Otherwise later recomputations would start from balances that
        // do not belong to their position.
        Stmt q(db, "SELECT account_id, commodity_id, depot_id, line_id, qty, cost FROM "
                   "ledger_move ORDER BY account_id, commodity_id, depot_id, move_date, doc_id, "
                   "line_id");
        std::int64_t account = 0, commodity = 0, depot = 0;
        Scaled qty = 0, value = 0, lastQty = 0, lastValue = 0;
        bool first = true;
        while (q.step()) {
            // A new commodity, warehouse or account starts again from zero. `first` covers the
            // first row, whose keys might equal the initial zeros.
            if (first || q.integer(0) != account || q.integer(1) != commodity ||
                q.integer(2) != depot) {
                account = q.integer(0);
                commodity = q.integer(1);
                depot = q.integer(2);
                qty = value = lastQty = lastValue = 0;
                first = false;
            }
            qty += q.integer(4);
            value += q.integer(5);
            if (qty > 0) {
                lastQty = qty;
                lastValue = value;
            }
            fills.push_back({account, q.integer(3), qty, value, lastQty, lastValue});
        }
    }
    Stmt up(db, "UPDATE ledger_move SET run_qty = ?, run_value = ?, last_qty = ?, last_value = ? "
                "WHERE account_id = ? AND line_id = ?");
    for (const Fill& f : fills) {
        up.bind(1, f.qty).bind(2, f.value).bind(3, f.lastQty).bind(4, f.lastValue);
        up.bind(5, f.account).bind(6, f.line).run();
        // One statement serves all rows, and it has to be reset before it can be bound and run
        // again.
        up.reset();
    }
    db.exec("DELETE FROM ledger_run_fill");
    tx.commit();
}

// --- public: balances --------------------------------------------------------------------------

StockBalance StockOf(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t depot) {
    StockBalance b;
    Stmt q(db, "SELECT qty, value FROM ledger_stock WHERE account_id = ? AND commodity_id = ? "
               "AND depot_id = ?");
    q.bind(1, account).bind(2, commodity).bind(3, depot);
    if (q.step()) {
        b.qty = q.integer(0);
        b.value = q.integer(1);
    }
    return b;
}

Scaled LineCost(Db& db, std::int64_t account, std::int64_t lineId) {
    Stmt q(db, "SELECT cost FROM ledger_move WHERE account_id = ? AND line_id = ?");
    q.bind(1, account).bind(2, lineId);
    return q.step() ? q.integer(0) : 0;
}

// Each item counts with what is still open on it. A sale of 100 with 40 settled and an unused
// deposit of 50 give 60 - 50 = 10.
Scaled PartnerBalance(Db& db, std::int64_t account, std::int64_t partner, BalanceKind kind) {
    Stmt q(db, "SELECT COALESCE(SUM(direction * (amount - settled)), 0) FROM ledger_open_item "
               "WHERE account_id = ? AND partner_id = ? AND kind = ?");
    q.bind(1, account).bind(2, partner).bind(3, KindText(kind));
    return q.step() ? q.integer(0) : 0;
}

Scaled SettlementAccountBalance(Db& db, std::int64_t account, const std::string& accountValue) {
    Stmt q(db, "SELECT COALESCE(SUM(amount), 0) FROM ledger_cash WHERE account_id = ? AND "
               "cash_account = ?");
    q.bind(1, account).bind(2, AccountValue(accountValue));
    // Cash from orders and stock documents; the part from finance documents is added below.
    const Scaled stock = q.step() ? q.integer(0) : 0;
    return stock + FinanceCashOf(db, account, AccountValue(accountValue));
}

std::int64_t BookOpeningBalance(Db& db, std::int64_t account, std::int64_t partner,
                                BalanceKind kind, Scaled amount, const std::string& date,
                                Scaled advance) {
    struct Old {
        std::int64_t id;
        std::string kind;
        int direction;
        Scaled settled;
    };
    // The opening items booked before, marked by a recode of 0. They are read before the delete
    // because their ids and settled amounts go over to the new items.
    std::vector<Old> old;
    {
        Stmt q(db, "SELECT item_id, kind, direction, settled FROM ledger_open_item WHERE "
                   "account_id = ? AND partner_id = ? AND recode = 0 ORDER BY item_id");
        q.bind(1, account).bind(2, partner);
        while (q.step())
            old.push_back({q.integer(0), q.text(1), static_cast<int>(q.integer(2)), q.integer(3)});
    }
    Stmt del(db, "DELETE FROM ledger_open_item WHERE account_id = ? AND partner_id = ? AND "
                 "recode = 0");
    del.bind(1, account).bind(2, partner).run();
    const std::string day = DateOf(date).empty() ? Today() : DateOf(date);
    std::size_t reused = 0;
    // Ids are kept so that write-offs naming an opening item still find it.
    auto book = [&](Scaled value, int direction) -> std::int64_t {
        // A value of 0 books nothing and returns 0, and it uses up none of the old ids.
        if (value == 0)
            return 0;
        Scaled settled = 0;
        // What was settled on an old item of the same kind and direction stays settled, up to the
        // new value: 80 settled on an item now booked at 50 becomes 50.
        for (const Old& o : old)
            if (o.kind == KindText(kind) && o.direction == direction)
                settled = std::min(o.settled, value);
        const std::int64_t id =
            reused < old.size() ? old[reused++].id : NextSequenceValue(db, account, "document");
        PutOpenItem(db, account, id, partner, kind, direction, 0, day, value, settled);
        return id;
    };
    // A negative opening balance is an advance: a credit item; a negative advance a debit.
    const std::int64_t item = book(RoundCents(amount < 0 ? -amount : amount), amount < 0 ? -1 : 1);
    // The opposite sign of the balance above: an advance of 200 becomes a credit item with
    // direction -1. Only the first item's id is returned, and it is 0 when the opening balance is
    // zero.
    book(RoundCents(advance < 0 ? -advance : advance), advance < 0 ? 1 : -1);
    return item;
}

// Opening items have a recode of 0 and are left out, so a partner with nothing but an opening
// balance does not count as used.
bool PartnerOnDocuments(Db& db, std::int64_t account, std::int64_t partner) {
    return FindsRow(db, "SELECT 1 FROM ledger_doc WHERE account_id = ? AND partner_id = ? LIMIT 1",
                    account, partner) ||
           FindsRow(db,
                    "SELECT 1 FROM ledger_open_item WHERE account_id = ? AND partner_id = ? AND "
                    "recode <> 0 LIMIT 1",
                    account, partner);
}

// A stored line is enough, even when the stock is back at zero, since the document still refers to
// the warehouse by id.
bool DepotHoldsStockOrDocuments(Db& db, std::int64_t account, std::int64_t depotId) {
    return FindsRow(db,
                    "SELECT 1 FROM ledger_stock WHERE account_id = ? AND depot_id = ? AND (qty "
                    "<> 0 OR value <> 0)",
                    account, depotId) ||
           FindsRow(db, "SELECT 1 FROM ledger_line WHERE account_id = ? AND depot_id = ?", account,
                    depotId);
}

bool DepotHoldsStockOrDocuments(Db& db, std::int64_t account, const std::string& depotName) {
    Stmt q(db, "SELECT d_ID FROM depot WHERE UserCode = ? AND d_dname = ?");
    q.bind(1, account).bind(2, depotName);
    // The ids are gathered before the checks run, so no query stays open while others start. The
    // answer is yes if any warehouse of that name is in use.
    std::vector<std::int64_t> ids;
    while (q.step())
        ids.push_back(q.integer(0));
    for (std::int64_t id : ids)
        if (DepotHoldsStockOrDocuments(db, account, id))
            return true;
    return false;
}

// --- internal: what the finance documents share with the stock documents ----------------------

// The factor of a unit to the commodity's base unit, from its unit text ("盒(12:提;24:箱)": one
// 提 is 12 盒). The base unit, an empty unit and every unit of a commodity without extra units
// count 1; false for a unit the commodity does not have.
bool UnitFactor(const std::string& unitsText, const std::string& baseUnit,
                const std::string& unitText, Scaled& factor) {
    factor = kScale;
    const std::string units = Trim(unitsText);
    const std::string unit = Trim(unitText);
    const std::size_t open = units.find('(');
    const std::string base = Trim(units.substr(0, open));
    // Without a bracket the commodity has no extra units, and the unit is taken as the base unit
    // whatever it is called.
    if (open == std::string::npos || unit.empty() || unit == base || unit == Trim(baseUnit))
        return true;
    std::string inner = units.substr(open + 1);
    if (const std::size_t close = inner.rfind(')'); close != std::string::npos)
        inner.resize(close);
    for (const std::string& item : SplitText(inner, ';')) {
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos || Trim(item.substr(colon + 1)) != unit)
            continue;
        long long f = 0;
        // The factor comes out of ParseDecimal in scaled form and is used as it is: for
        // "盒(12:提;24:箱)" the unit 箱 gives 240000. A factor of zero or one that does not read makes
        // the unit unusable, because the base quantity could not be worked out.
        if (!ParseDecimal(Trim(item.substr(0, colon)), &f) || f <= 0)
            return false;
        factor = f;
        return true;
    }
    return false;
}

std::string AssignDocumentNumber(Db& db, std::int64_t account, int series,
                                 const std::string& wanted, std::int64_t docId) {
    return AssignNumber(db, account, series, wanted, docId);
}

void PutPartnerItem(Db& db, std::int64_t account, std::int64_t item, std::int64_t partner,
                    BalanceKind kind, int direction, int reCode, const std::string& date,
                    Scaled amount, Scaled settled) {
    PutOpenItem(db, account, item, partner, kind, direction, reCode, date, amount, settled);
}

std::string NameOfPartner(Db& db, std::int64_t account, std::int64_t partner) {
    return StaffName(db, account, partner);
}

// A missing or unreadable date becomes today's, so stored documents have a date the cost order can
// sort by.
std::string DocumentDate(const std::string& text) {
    const std::string d = DateOf(text);
    return d.empty() ? Today() : d;
}

std::string SettlementValue(const std::string& text) {
    return AccountValue(text);
}

std::string RecomputeStockFrom(Db& db, std::int64_t account, std::int64_t commodity,
                               std::int64_t depot, const std::string& date, std::int64_t doc) {
    // Through the whole recomputation: the chains its transfers feed and the items costed from
    // it follow.
    return RecomputeAll(db, account, {{PairKey{commodity, depot}, ChainStart{date, doc}}});
}

std::int64_t CommodityLineCount(Db& db, std::int64_t account, std::int64_t commodityId) {
    Stmt q(db, "SELECT lines FROM ledger_commodity_lines WHERE account_id = ? AND commodity_id "
               "= ?");
    q.bind(1, account).bind(2, commodityId);
    return q.step() ? q.integer(0) : 0;
}

// The line count alone is not enough: a stock or value may remain without any line, so the
// balances are looked at as well.
bool CommodityOnDocuments(Db& db, std::int64_t account, std::int64_t commodityId) {
    return CommodityLineCount(db, account, commodityId) > 0 ||
           FindsRow(db,
                    "SELECT 1 FROM ledger_stock WHERE account_id = ? AND commodity_id = ? AND (qty "
                    "<> 0 OR value <> 0)",
                    account, commodityId);
}

} // namespace store::ledger
