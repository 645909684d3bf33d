// Assembly and dismantling documents: parts leave stock and one item enters (or the reverse), in
// one transaction, with the entering goods costed from what left.
#include "JsonMemberSql.h"
#include "LedgerInternal.h"
#include "ListPages.h"
#include "store/Accounts.h"
#include "store/Schema.h"
#include "store/SerialStock.h"
#include "wire/TextRules.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace store::ledger {

namespace {

// --- what the history list reads, kept beside the rows ---------------------------------------
// The list shows a few values of every line's and head's stored text. They are kept in columns
// beside the text, so the list reads them from indexes instead of parsing each text: the save
// writes a line's with the line, triggers compute a head's and a line's whose text is
// rewritten. A line another writer inserts keeps NULLs, as does one whose values SQL cannot
// tell, and the list reads its text. These values get no trigger on inserting lines: a
// trigger that reads the line's JSON, compiled into every statement that inserts lines, made
// every save slower, stock saves included. Migrations run
// in the order of their module names: this one's comes after the modules whose columns and
// indexes it builds on.

// The list columns of the line rows of `where`: set for a line of an assembly or dismantling,
// NULL for any other (and where SQL cannot tell).
std::string FillLines(const std::string& where) {
    const std::string body = "ledger_line.body";
    return "UPDATE ledger_line SET (list_qty, list_unit, list_note) = (SELECT " +
           JsonMemberSql{body, "SRE_Qty"}.scaled() + ", " +
           JsonMemberSql{body, "SRE_CmUnt"}.text() + ", " + JsonMemberSql{body, "SRE_Node"}.text() +
           " FROM ledger_doc d WHERE d.account_id = ledger_line.account_id AND d.doc_id = "
           "ledger_line.doc_id AND d.family = 'install') WHERE " +
           where + ";";
}

// The fee of the document rows of `where` (its note is `cash_note`, kept for every head).
std::string FillFee(const std::string& where) {
    return "UPDATE ledger_doc SET list_fee = CASE WHEN family = 'install' THEN " +
           JsonMemberSql{"head", "SR_Fre"}.scaled() + " END WHERE " + where + ";";
}

Migration InstallListColumns() {
    const std::string install = "family = 'install'";
    return {"ledger_sets",
            1,
            {
                "ALTER TABLE ledger_line ADD COLUMN list_qty BIGINT",
                "ALTER TABLE ledger_line ADD COLUMN list_unit TEXT",
                "ALTER TABLE ledger_line ADD COLUMN list_note TEXT",
                "ALTER TABLE ledger_doc ADD COLUMN list_fee BIGINT",
                FillLines("rowid IN (SELECT l.rowid FROM ledger_doc d JOIN ledger_line l ON "
                          "l.account_id = d.account_id AND l.doc_id = d.doc_id WHERE d." +
                          install + ")"),
                FillFee(install),
                "CREATE TRIGGER ledger_line_sets_update AFTER UPDATE OF body, doc_id ON "
                "ledger_line BEGIN " +
                    FillLines("rowid = NEW.rowid") + " END",
                "CREATE TRIGGER ledger_doc_sets_insert AFTER INSERT ON ledger_doc WHEN "
                "NEW.family = 'install' BEGIN " +
                    FillFee("rowid = NEW.rowid") + " END",
                "CREATE TRIGGER ledger_doc_sets_fee AFTER UPDATE OF head, family ON ledger_doc "
                "WHEN NEW.family = 'install' OR OLD.family = 'install' BEGIN " +
                    FillFee("rowid = NEW.rowid") + " END",
                // A save changes neither; whoever does, the lines follow.
                "CREATE TRIGGER ledger_doc_sets_family AFTER UPDATE OF family, doc_id ON "
                "ledger_doc WHEN NEW.family IS NOT OLD.family OR NEW.doc_id IS NOT OLD.doc_id "
                "BEGIN " +
                    FillLines("account_id = NEW.account_id AND doc_id IN (OLD.doc_id, "
                              "NEW.doc_id)") +
                    " END",
                // A page of the list from its indexes alone: the heads, their lines (the
                // lines' own index, which every list and report of lines by document reads,
                // carries the copied values too) and the lines' movements, with the sign that
                // tells the item from its parts.
                "CREATE INDEX ledger_doc_sets ON ledger_doc (account_id, recode, doc_date, "
                "doc_id, code, auditing, aud_date, user_id, list_fee, cash_note) WHERE " +
                    install,
                "DROP INDEX ledger_line_doc",
                "CREATE INDEX ledger_line_doc ON ledger_line (account_id, doc_id, seq, "
                "commodity_id, depot_id, qty, amount, line_id, list_qty, list_unit, list_note)",
                "DROP INDEX ledger_move_doc_cost",
                "CREATE INDEX ledger_move_doc_cost ON ledger_move (account_id, doc_id, line_id, "
                "cost, qty)",
            }};
}

const MigrationRegistrar kInstallListColumns(InstallListColumns());

constexpr const char* kInstall = "install";
constexpr int kIn = 10002, kOut = 10005;

int LineDirection(int lineCode) {
    return lineCode == kIn ? 1 : -1;
}

// The line code of the single item: it enters on an assembly and leaves on a dismantling.
int ItemCode(int kind) {
    return kind == 10022 ? kIn : kOut;
}

int LineCodeOf(const LineRow& l) {
    return static_cast<int>(IntOf(Member(l.body, "SRE_ReCode")));
}

// The keys of a line's text the history list shows.
const std::vector<std::string_view> kListLineKeys = {"SRE_Qty", "SRE_CmUnt", "SRE_Node"};

std::string KindState(int kind) {
    return kind == 10022 ? "组装单" : "拆卸单";
}

// A piece of a comma-joined list cell: a comma inside it would split it in two.
std::string CommaSafe(std::string t) {
    for (std::size_t at = t.find(','); at != std::string::npos; at = t.find(',', at))
        t.replace(at, 1, "，");
    return t;
}

// A line of the document: the pieces (one per serial number or batch, or one) of one commodity
// in one direction.
struct Group {
    std::int64_t commodity = 0;
    int lineCode = 0;
    std::vector<std::size_t> pieces;
};

std::vector<Group> GroupsOf(const std::vector<LineRow>& lines) {
    std::vector<Group> out;
    std::map<std::pair<std::int64_t, int>, std::size_t> at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto key = std::make_pair(lines[i].commodity, LineCodeOf(lines[i]));
        auto it = at.find(key);
        if (it == at.end()) {
            it = at.emplace(key, out.size()).first;
            out.push_back({key.first, key.second, {}});
        }
        out[it->second].pieces.push_back(i);
    }
    return out;
}

// Signed cost of each line's movement, by line id.
std::map<std::int64_t, Scaled> MoveCosts(Db& db, std::int64_t account, std::int64_t docId) {
    std::map<std::int64_t, Scaled> out;
    Stmt q(db, "SELECT line_id, cost FROM ledger_move WHERE account_id = ? AND doc_id = ?");
    q.bind(1, account).bind(2, docId);
    while (q.step())
        out[q.integer(0)] = q.integer(1);
    return out;
}

Scaled Abs(Scaled v) {
    return v < 0 ? -v : v;
}

// `total` shared by the weights in whole cents, the cent remainder on the last share; by equal
// parts of nothing when every weight is 0.
std::vector<Scaled> Shares(Scaled total, const std::vector<Scaled>& weights) {
    std::vector<Scaled> out(weights.size(), 0);
    if (weights.empty())
        return out;
    __int128 sum = 0;
    for (Scaled w : weights)
        sum += w;
    Scaled given = 0;
    for (std::size_t i = 0; i + 1 < weights.size(); ++i) {
        if (sum > 0) {
            const __int128 n = static_cast<__int128>(total) * weights[i];
            Scaled cents = 0;
            // Whole cents of n / sum, half away from zero.
            const __int128 d = sum * 100;
            const __int128 m = n < 0 ? -n : n;
            const __int128 q = (m + d / 2) / d;
            cents = static_cast<Scaled>((n < 0 ? -q : q) * 100);
            out[i] = cents;
        }
        given += out[i];
    }
    out.back() = total - given;
    return out;
}

// Quantity and value of a chain before a document.
StockBalance ChainBefore(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t depot,
                         const std::string& date, std::int64_t doc) {
    const ChainBalance b = ChainBalanceBefore(db, account, commodity, depot, date, doc);
    return {b.qty, b.value};
}

// Costs the receipts of one document from its issues; notes the chains whose receipts changed.
std::string RecostDocument(Db& db, std::int64_t account, std::int64_t docId,
                           std::map<PairKey, ChainStart>& out) {
    const auto d = LoadDoc(db, account, docId);
    if (!d || d->family != kInstall)
        return {};
    struct Move {
        std::int64_t line, commodity, depot;
        Scaled qty, cost, own;
        bool atAverage;
    };
    std::vector<Move> moves;
    {
        Stmt q(db, "SELECT line_id, commodity_id, depot_id, qty, cost, own_cost, at_average FROM "
                   "ledger_move WHERE account_id = ? AND doc_id = ? ORDER BY line_id");
        q.bind(1, account).bind(2, docId);
        while (q.step())
            moves.push_back({q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4),
                             q.integer(5), q.integer(6) == 1});
    }
    // Receipts in the document's line order.
    std::map<std::int64_t, int> seqOf;
    for (const LineRow& l : LoadLines(db, account, docId))
        seqOf[l.id] = l.seq;
    std::stable_sort(moves.begin(), moves.end(),
                     [&](const Move& a, const Move& b) { return seqOf[a.line] < seqOf[b.line]; });
    __int128 total = std::max<Scaled>(0, ScaledOf(Member(d->head, "SR_Fre")));
    std::vector<const Move*> receipts;
    for (const Move& m : moves) {
        if (m.atAverage)
            total += Abs(m.cost);
        else
            receipts.push_back(&m);
    }
    Scaled sum = 0;
    if (!FitsScaled(total, &sum) || sum > kAmountBound.max)
        return "组装或拆卸的成本超出范围，无法保存！";
    std::vector<Scaled> weights;
    for (const Move* m : receipts) {
        if (d->reCode == 10022) {
            weights.push_back(m->qty);
            continue;
        }
        // A part given back weighs its average cost before the document x its quantity.
        const StockBalance b = ChainBefore(db, account, m->commodity, m->depot, d->date, d->id);
        weights.push_back(b.qty > 0 && b.value > 0 ? MulDiv(m->qty, b.value, b.qty) : 0);
    }
    if (std::all_of(weights.begin(), weights.end(), [](Scaled w) { return w <= 0; })) {
        weights.clear();
        for (const Move* m : receipts)
            weights.push_back(m->qty);
    }
    const std::vector<Scaled> shares = Shares(sum, weights);
    Stmt up(db, "UPDATE ledger_move SET own_cost = ? WHERE account_id = ? AND line_id = ?");
    for (std::size_t i = 0; i < receipts.size(); ++i) {
        if (receipts[i]->own == shares[i])
            continue;
        up.bind(1, shares[i]).bind(2, account).bind(3, receipts[i]->line).run();
        up.reset();
        NoteChange(out, receipts[i]->commodity, receipts[i]->depot, d->date, d->id);
    }
    return {};
}

bool AccountHasInstallDocs(Db& db, std::int64_t account) {
    Stmt q(db, "SELECT 1 FROM ledger_doc WHERE account_id = ? AND family = 'install' LIMIT 1");
    q.bind(1, account);
    return q.step();
}

std::string DateText(const std::string& text) {
    return DocumentDate(text);
}

// "yyyy-mm-dd" of a real calendar day; empty otherwise.
std::string CalendarDate(const std::string& text) {
    const std::string t = DateOf(text);
    if (t.empty())
        return t;
    const int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(5, 2)),
              d = std::stoi(t.substr(8, 2));
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > days[m - 1] ||
        (m == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))))
        return {};
    return t;
}

// Takes back the stored stock effect of the document: serials and movements.
std::string ReverseInstall(Db& db, std::int64_t account, const DocRow& d,
                           const std::vector<LineRow>& lines, CommodityCache& cm,
                           std::map<PairKey, ChainStart>& changes) {
    // What entered goes first, so that a serial the document made is checked before its parts
    // come back.
    for (int pass = 0; pass < 2; ++pass)
        for (const LineRow& l : lines) {
            const int dir = LineDirection(LineCodeOf(l));
            if ((pass == 0) != (dir > 0))
                continue;
            if (std::string e = MoveSerials(db, account, cm.get(l.commodity), l, -dir); !e.empty())
                return e;
            NoteChange(changes, l.commodity, l.depot, d.date, d.id);
        }
    Stmt del(db, "DELETE FROM ledger_move WHERE account_id = ? AND doc_id = ?");
    del.bind(1, account).bind(2, d.id).run();
    return {};
}

} // namespace

std::map<PairKey, ChainStart> RecostDerivedReceipts(Db& db, std::int64_t account,
                                                    const std::map<PairKey, ChainStart>& changed,
                                                    const std::set<std::int64_t>& changedDocs,
                                                    std::string& refusal) {
    std::map<PairKey, ChainStart> out;
    if (changed.empty() || !AccountHasInstallDocs(db, account))
        return out;
    std::set<std::pair<std::string, std::int64_t>> docs; // in document order
    auto note = [&](std::int64_t doc) {
        Stmt d(db, "SELECT doc_date FROM ledger_doc WHERE account_id = ? AND doc_id = ? AND "
                   "family = 'install'");
        d.bind(1, account).bind(2, doc);
        if (d.step())
            docs.insert({d.text(0), doc});
    };
    // An assembly is costed again when an issue of it moved (or it is the one being saved); a
    // dismantling also when the stock before it changed, since its parts' averages weigh them.
    for (std::int64_t doc : changedDocs)
        note(doc);
    static const std::string sql =
        ChainParts("SELECT m.doc_id, m.move_date FROM ledger_move m JOIN ledger_doc d ON "
                   "d.account_id = m.account_id AND d.doc_id = m.doc_id WHERE m.account_id = ?1 "
                   "AND m.commodity_id = ?2 AND m.depot_id = ?3 AND m.",
                   " AND (m.move_date, m.doc_id) >= (?4, ?5) AND d.family = 'install' AND "
                   "d.recode = 10023");
    Stmt q(db, sql);
    for (const auto& [key, start] : changed) {
        note(start.doc);
        q.bind(1, account).bind(2, key.first).bind(3, key.second).bind(4, start.date);
        q.bind(5, start.doc);
        while (q.step())
            docs.insert({q.text(1), q.integer(0)});
        q.reset();
    }
    for (const auto& [date, doc] : docs)
        if (std::string e = RecostDocument(db, account, doc, out); !e.empty()) {
            refusal = e;
            return {};
        }
    return out;
}

bool IsInstallKind(int reCode) {
    return reCode == 10022 || reCode == 10023;
}

Json ReadInstallDocument(Db& db, std::int64_t account, std::int64_t docId) {
    const auto d = LoadDoc(db, account, docId);
    if (!d || d->family != kInstall)
        return Json();
    const Json& h = d->head;
    Json r = Json::object();
    r["SR_ID"] = d->id;
    r["SR_Code"] = d->code;
    r["SR_ReCode"] = d->reCode;
    r["SR_Date"] = d->date;
    r["SR_DepotID"] = IntOf(Member(h, "SR_DepotID"));
    r["SR_StaffID"] = IntOf(Member(h, "SR_StaffID"));
    r["SR_Node"] = TextOf(h, "SR_Node");
    r["SR_Fre"] = NumberOf(ScaledOf(Member(h, "SR_Fre")));
    r["SR_Frend"] = TextOf(h, "SR_Frend");
    r["SR_Account"] = TextOf(h, "SR_Account");
    r["SR_Auditing"] = d->auditing;
    r["SR_AudDate"] = d->audDate;
    r["SR_UserID"] = d->user;
    r["SR_SaveDate"] = d->saveDate;
    r["SR_State"] = d->state;
    r["SR_DeptNm"] = TextOf(h, "SR_DeptNm");
    r["SR_TSID"] = IntOf(Member(h, "SR_TSID"));
    const std::vector<LineRow> lines = LoadLines(db, account, docId);
    const std::map<std::int64_t, Scaled> costs = MoveCosts(db, account, docId);
    CommodityCache cm(db, account);
    Json sub = Json::array();
    Scaled partsCost = 0;
    for (const Group& g : GroupsOf(lines)) {
        const LineRow& first = lines[g.pieces.front()];
        const Commodity& c = cm.get(g.commodity);
        Scaled qty = 0, amount = 0;
        std::string imei, shel;
        for (std::size_t i : g.pieces) {
            const LineRow& l = lines[i];
            const Scaled q = ScaledOf(Member(l.body, "SRE_Qty"));
            qty += q;
            const auto it = costs.find(l.id);
            amount += it == costs.end() ? 0 : Abs(it->second);
            if (!l.codes.empty())
                imei += (imei.empty() ? "" : ",") + l.codes;
            if (c.shelf && !c.imei && !l.prodDate.empty())
                shel += (shel.empty() ? "" : ",") + l.prodDate + " " + NumberText(q);
        }
        if (g.lineCode != ItemCode(d->reCode))
            partsCost += amount;
        Json row = Json::object();
        row["c_ID"] = g.commodity;
        row["c_Name"] = Member(c.keys, "c_Name");
        row["c_PrVal"] = Member(c.keys, "c_PrVal");
        row["c_isPrp"] = Member(c.keys, "c_isPrp");
        row["c_spec"] = Member(c.keys, "c_spec");
        row["SHEL"] = shel;
        row["c_Shel"] = Member(c.keys, "c_Shel");
        row["SRE_CDeptcd"] = std::to_string(first.depot);
        row["SRE_CmUnt"] = TextOf(first.body, "SRE_CmUnt");
        row["Amount"] = NumberOf(amount);
        row["Qty"] = NumberOf(qty);
        row["SRE_Node"] = TextOf(first.body, "SRE_Node");
        row["c_isUnt"] = Member(c.keys, "c_isUnt");
        row["c_isShel"] = Member(c.keys, "c_isShel");
        row["c_isIMEI"] = Member(c.keys, "c_isIMEI");
        row["IMEI"] = imei;
        row["c_dDepot"] = Member(c.keys, "c_dDepot");
        row["c_Units"] = Member(c.keys, "c_Units");
        row["c_UnitsB"] = Member(c.keys, "c_UnitsB");
        row["ID"] = first.id;
        row["SRE_isIMEI"] = c.imei ? 1 : 0;
        row["SRE_isShel"] = c.shelf ? 1 : 0;
        row["SRE_ReCode"] = g.lineCode;
        row["SRE_CmID"] = g.commodity;
        row["d_dname"] = DepotName(db, account, first.depot);
        sub.push_back(std::move(row));
    }
    r["SR_CmmDtAmount"] = NumberOf(partsCost);
    r["SubData"] = std::move(sub);
    return r;
}

Outcome SaveInstallDocument(Db& db, const Caller& who, const Json& payload, const LogWriter& log) {
    const Json& head = Member(payload, "MainData");
    const Json& rows = Member(payload, "SubData");
    if (!head.is_object())
        return Outcome::Fail("单据数据格式错误，无法保存！");
    const int kind = static_cast<int>(IntOf(Member(head, "SR_ReCode")));
    if (!IsInstallKind(kind))
        return Outcome::Fail(kWrongKind);
    const std::int64_t account = who.account;
    const bool audit = AuditFlag(payload, head, "SR_Auditing");
    Transaction tx(db);
    std::int64_t id = IntOf(Member(head, "SR_ID"));
    CommodityCache cm(db, account);
    std::map<PairKey, ChainStart> changes;
    StoredDoc stored;
    if (const char* refusal = OpenSave(
            db, who, kInstall, id, [&](int k) { return k == kind; }, ReadInstallDocument, stored))
        return Outcome::Fail(refusal);
    auto& [old, oldLines, oldReply] = stored;
    // The stored effect goes first, from the stored rows alone (never the Old_ keys).
    if (old)
        if (std::string e = ReverseInstall(db, account, *old, oldLines, cm, changes); !e.empty())
            return Outcome::Fail(e);

    Scaled fee = 0;
    if (std::string e = ReadField(head, "SR_Fre", kAmountBound, 0, "组装费用", fee); !e.empty())
        return Outcome::Fail(e);
    if (fee < 0)
        return Outcome::Fail("组装费用不能小于零！");
    const std::string date = DateText(TextOf(head, "SR_Date"));
    const int itemCode = ItemCode(kind);

    std::vector<LineRow> lines;
    std::set<std::int64_t> kept;
    int lineNo = 0;
    if (rows.is_array())
        for (const Json& row : rows) {
            ++lineNo;
            LineRow l;
            if (!TakesStockLine(row, l))
                continue;
            const int lineCode = static_cast<int>(IntOf(Member(row, "SRE_ReCode")));
            if (lineCode != kIn && lineCode != kOut)
                return Outcome::Fail(LinePrefix(lineNo) + "的出入库类型不正确，无法保存！");
            const Commodity& c = cm.get(l.commodity);
            if (!c.found)
                return Outcome::Fail(UnknownCommodity(l.commodity));
            l.depot = IntOf(Member(row, "SRE_CDeptcd"));
            if (l.depot <= 0 || !DepotExists(db, account, l.depot))
                return Outcome::Fail("商品“" + NameOf(c) + "”的仓库不存在，无法保存！");
            if (!Within(who.depots, l.depot))
                return Outcome::Fail("抱歉，您没有该仓库的权限，请联系管理员！");
            Scaled qty = 0;
            if (std::string e = ReadField(row, "SRE_Qty", kQtyBound, lineNo, "数量", qty);
                !e.empty())
                return Outcome::Fail(e);
            if (qty <= 0)
                return Outcome::Fail(LinePrefix(lineNo) + "数量必须大于零！");
            Scaled factor = kScale;
            const std::string unit = TextOf(row, "SRE_CmUnt");
            if (!UnitFactor(c.units, c.baseUnit, unit, factor))
                return Outcome::Fail(LinePrefix(lineNo) + "的单位“" + Trim(unit) + "”不是商品“" +
                                     NameOf(c) + "”的计量单位！");
            l.qty = MulDiv(qty, factor, kScale);
            if (l.qty <= 0 || l.qty > kQtyBound.max)
                return Outcome::Fail(LinePrefix(lineNo) + "数量超出范围！");
            l.codes = Trim(TextOf(row, "SRE_IMEI"));
            l.prodDate = DateOf(TextOf(row, "SRE_ShSDate"));
            if (c.imei) {
                if (std::string e = JoinLineSerials(c, l); !e.empty())
                    return Outcome::Fail(e);
                l.prodDate.clear();
            } else if (c.shelf) {
                if (l.codes.empty() && l.prodDate.empty())
                    return Outcome::Fail("商品“" + NameOf(c) + "”需要生产日期！");
            } else {
                l.codes.clear();
                l.prodDate.clear();
            }
            l.id = KeptLineId(db, account, oldLines, IntOf(Member(row, "SRE_ID")), kept);
            l.seq = static_cast<int>(lines.size()) + 1;
            // What the line says of itself; costs, fee and old values are the service's own.
            l.body = Json::object();
            l.body["SRE_CmID"] = l.commodity;
            l.body["SRE_CDeptcd"] = std::to_string(l.depot);
            l.body["SRE_CmUnt"] = Trim(unit);
            l.body["SRE_Qty"] = NumberOf(qty);
            l.body["SRE_CostQty"] = NumberOf(l.qty);
            l.body["SRE_Node"] = TextOf(row, "SRE_Node");
            l.body["SRE_IMEI"] = l.codes;
            l.body["SRE_ShSDate"] = l.prodDate;
            l.body["SRE_ShEDate"] = DateOf(TextOf(row, "SRE_ShEDate"));
            l.body["SRE_ReCode"] = lineCode;
            l.body["SRE_Date"] = date;
            lines.push_back(std::move(l));
        }

    // One item on its side, distinct commodities on the other, none on both.
    const std::vector<Group> groups = GroupsOf(lines);
    std::set<std::int64_t> itemSide, partSide;
    for (const Group& g : groups)
        (g.lineCode == itemCode ? itemSide : partSide).insert(g.commodity);
    if (itemSide.empty())
        return Outcome::Fail("请输入组合件商品！！");
    if (itemSide.size() > 1)
        return Outcome::Fail("组合件只能有一种商品！");
    if (partSide.empty())
        return Outcome::Fail("一行有效数据都没有录入，保存不了啊！！");
    if (partSide.count(*itemSide.begin()))
        return Outcome::Fail("商品“" + NameOf(cm.get(*itemSide.begin())) +
                             "”不能既是组合件又是零配件！");
    // The item's pieces come first in the stored order, whatever the sent order.
    std::stable_sort(lines.begin(), lines.end(), [&](const LineRow& a, const LineRow& b) {
        return (LineCodeOf(a) == itemCode) > (LineCodeOf(b) == itemCode);
    });
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].seq = static_cast<int>(i) + 1;

    DocRow d;
    d.id = id;
    d.family = kInstall;
    d.reCode = kind;
    d.series = kind;
    d.date = date;
    d.user = old ? old->user : who.user;
    d.saveDate = NowText();
    d.auditing = audit ? 1 : 0;
    d.audDate = audit ? NowText() : std::string();
    d.code = AssignDocumentNumber(db, account, kind, TextOf(head, "SR_Code"), id);
    d.state = KindState(kind);
    d.staff = IntOf(Member(head, "SR_StaffID"));
    d.head = Json::object();
    for (const char* k :
         {"SR_DepotID", "SR_StaffID", "SR_Node", "SR_Frend", "SR_Account", "SR_Cmmdts"})
        if (head.contains(k))
            d.head[k] = head[k];
    d.head["SR_ID"] = id;
    d.head["SR_Code"] = d.code;
    d.head["SR_ReCode"] = kind;
    d.head["SR_Date"] = date;
    d.head["SR_State"] = d.state;
    d.head["SR_Fre"] = NumberOf(fee);
    d.head["SR_Auditing"] = d.auditing;
    // The stock-taking link may come in the head or beside it.
    std::int64_t tsId = IntOf(Member(head, "SR_TSID"));
    if (tsId == 0)
        tsId = IntOf(Member(payload, "SR_TSID"));
    d.head["SR_TSID"] = tsId;
    d.head["SR_DeptNm"] = HeadDepotList(db, account, lines);
    UpsertDoc(db, account, d, old.has_value());
    DeleteLines(db, account, id);

    // Issues first: a serial leaves before anything enters.
    for (int pass = 0; pass < 2; ++pass)
        for (const LineRow& l : lines) {
            const int dir = LineDirection(LineCodeOf(l));
            if ((pass == 0) != (dir < 0))
                continue;
            // What the history list reads of the line, as it will read the stored text.
            const std::string body = wire::DumpCompact(l.body);
            const Json text = MembersOfText(body, kListLineKeys);
            const LineListValues list{ScaledOf(Member(text, "SRE_Qty")), TextOf(text, "SRE_CmUnt"),
                                      TextOf(text, "SRE_Node"), std::nullopt};
            InsertLine(db, account, id, l, &list, &body);
            if (std::string e = MoveSerials(db, account, cm.get(l.commodity), l, dir); !e.empty())
                return Outcome::Fail(e);
            // Receipts are costed from the issues once the chains are recomputed.
            Stmt mv(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                        "depot_id, move_date, qty, cost, at_average, own_cost) VALUES (?, ?, ?, "
                        "?, ?, ?, ?, 0, ?, 0)");
            mv.bind(1, account).bind(2, l.id).bind(3, id).bind(4, l.commodity).bind(5, l.depot);
            mv.bind(6, d.date).bind(7, dir * l.qty).bind(8, dir < 0 ? 1 : 0).run();
            NoteChange(changes, l.commodity, l.depot, d.date, id);
        }
    if (std::string e = RecomputeAll(db, account, changes); !e.empty())
        return Outcome::Fail(e);
    return LoggedSave(db, account, tx, log, kind, id, audit, old.has_value(), OldDocument(oldReply),
                      ReadInstallDocument);
}

Outcome UnauditInstallDocument(Db& db, const Caller& who, std::int64_t docId,
                               const LogWriter& log) {
    return Unaudit(db, who, docId, kInstall, "SR_Auditing", ReadInstallDocument, true, log);
}

Outcome DeleteInstallDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    Transaction tx(db);
    const auto d = LoadDoc(db, who.account, docId);
    if (const char* refusal = ChangeRefusal(OfFamily(d, kInstall), who, true))
        return Outcome::Fail(refusal);
    const Json before = ReadInstallDocument(db, who.account, docId);
    CommodityCache cm(db, who.account);
    std::map<PairKey, ChainStart> changes;
    const std::vector<LineRow> lines = LoadLines(db, who.account, docId);
    if (std::string e = ReverseInstall(db, who.account, *d, lines, cm, changes); !e.empty())
        return Outcome::Fail(e);
    return FinishDelete(db, who.account, tx, *d, changes, before, log);
}

// --- the history list ----------------------------------------------------------------------------

bool ParseInstallListQuery(Db& db, std::int64_t account, const Json& args, InstallListQuery& out,
                           std::string& message) {
    message = "查询条件格式错误！";
    if (!args.is_object())
        return false;
    const std::string main = Trim(TextOf(args, "MainType"));
    const std::string tbl = Trim(TextOf(args, "tblType"));
    if (main == "10002" && tbl == "10022")
        out.kind = 10022;
    else if (main == "10005" && tbl == "10023")
        out.kind = 10023;
    else
        return false;
    const std::string type = Trim(TextOf(args, "CmmdtType"));
    if (type != "0" && type != "1" && !type.empty())
        return false;
    out.commodityIsPart = type == "1";
    out.commodity = IntOf(Member(args, "CmmdtID"));
    if (out.commodity < 0)
        return false;
    const std::string from = Trim(TextOf(args, "sDate")), to = Trim(TextOf(args, "eDate"));
    out.fromDate = CalendarDate(from);
    out.toDate = CalendarDate(to);
    if ((!from.empty() && out.fromDate.empty()) || (!to.empty() && out.toDate.empty()))
        return false;
    const std::string dept = Trim(TextOf(args, "DeptID"));
    if (!dept.empty()) {
        out.depot = IntOf(Member(args, "DeptID"));
        if (out.depot <= 0 || !DepotExists(db, account, out.depot)) {
            message = "仓库不存在，可能已被删除！";
            return false;
        }
    }
    out.code = Trim(TextOf(args, "DH"));
    if (wire::CharCount(out.code) > 60) {
        message = "单号查询条件过长！";
        return false;
    }
    message.clear();
    return true;
}

bool WriteInstallDocumentList(Db& db, const Caller& who, const InstallListQuery& query,
                              bool hideCost, RowStream& rows) {
    const std::int64_t account = who.account;
    static const PageOrder kOrder{"d.doc_date", "d.doc_id", /*newestFirst=*/true};
    std::string like = "%";
    for (char ch : query.code) {
        if (ch == '%' || ch == '_' || ch == '\\')
            like += '\\';
        like += ch;
    }
    like += "%";
    // The item enters on an assembly and leaves on a dismantling: the sign of its movement.
    const int itemSign = query.kind == 10022 ? 1 : -1;
    static const std::vector<std::string_view> kHeadKeys = {"SR_Fre", "SR_Node"};

    struct Part {
        std::int64_t commodity = 0;
        int sign = 0;
        std::string name, node;
        Scaled qty = 0, amount = 0;
    };
    struct Doc {
        std::int64_t id = 0;
        std::string date, code;
        int auditing = 0;
        std::string audDate;
        std::int64_t owner = 0;
        Scaled fee = 0;
        std::string note, depot{}, item{}, unit{};
        Scaled itemQty = 0, itemAmount = 0;
        bool hasLines = false, itemSeen = false, itemMatched = false, partMatched = false,
             visible = true, itemDepotOk = false;
        std::vector<Part> parts{};
    };
    // Commodity names of now, each read once for the whole list; "" for an unknown one.
    std::unordered_map<std::int64_t, std::string> names;
    Stmt nameOf(db, "SELECT c_Name FROM cmmdt WHERE UserCode = ? AND c_ID = ?");
    const auto commodityName = [&](std::int64_t id) -> const std::string& {
        auto it = names.find(id);
        if (it == names.end()) {
            nameOf.bind(1, account).bind(2, id);
            it = names.emplace(id, nameOf.step() ? nameOf.text(0) : std::string()).first;
            nameOf.reset();
        }
        return it->second;
    };
    const DepotNameMap depotName(db, account);
    PageWalk<Doc> walk;
    walk.query = [&](const std::optional<PageKey>& after) {
        reports::Query q;
        q.sql("SELECT d.doc_id, d.doc_date, d.code, d.auditing, d.aud_date, d.user_id, d.list_fee, "
              "d.cash_note FROM ledger_doc d INDEXED BY ledger_doc_sets WHERE d.account_id = ? AND "
              "d.family = 'install' AND d.recode = ?")
            .val(account)
            .val(static_cast<std::int64_t>(query.kind));
        AddSeek(q, kOrder, after);
        q.sql(" AND d.doc_date >= ? AND d.doc_date <= ? AND d.code LIKE ? ESCAPE '\\'")
            .val(query.fromDate.empty() ? std::string("0000-00-00") : query.fromDate)
            .val(query.toDate.empty() ? std::string("9999-99-99") : query.toDate)
            .val(like);
        AddPage(q, kOrder);
        return q;
    };
    walk.read = [&](const Stmt& s, Doc& d) {
        if (!CanSee(who, s.integer(5)))
            return false;
        d.id = s.integer(0);
        d.date = s.text(1);
        d.code = s.text(2);
        d.auditing = static_cast<int>(s.integer(3));
        d.audDate = s.text(4);
        d.owner = s.integer(5);
        if (!s.isNull(6) && !s.isNull(7)) {
            d.fee = s.integer(6);
            d.note = s.text(7);
            return true;
        }
        // A head whose values SQL could not tell: read from its text.
        Stmt h(db, "SELECT head FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
        h.bind(1, account).bind(2, d.id);
        const Json head = h.step() ? MembersOfText(h.view(0), kHeadKeys) : Json::object();
        d.fee = ScaledOf(Member(head, "SR_Fre"));
        d.note = TextOf(head, "SR_Node");
        return true;
    };
    // The movements of the page's documents, then their lines, one statement each: a seek per
    // document in each index rather than one per line.
    struct Move {
        Scaled cost = 0, qty = 0;
    };
    std::unordered_map<std::int64_t, Move> moves;
    walk.complete = [&](Page<Doc>& page) {
        moves.clear();
        reports::Query mq;
        mq.sql("SELECT line_id, cost, qty FROM ledger_move INDEXED BY ledger_move_doc_cost WHERE "
               "account_id = ?")
            .val(account)
            .in("doc_id", page.ids);
        EachRow(db, mq, [&](const Stmt& m) { moves[m.integer(0)] = {m.integer(1), m.integer(2)}; });
        const char* sql = "SELECT l.doc_id, l.commodity_id, l.depot_id, l.list_qty, l.list_unit, "
                          "l.list_note, l.line_id FROM ledger_line l INDEXED BY ledger_line_doc "
                          "WHERE l.account_id = ?";
        Stmt body(db, "SELECT body FROM ledger_line WHERE account_id = ? AND line_id = ?");
        EachRowOfPage(
            db, sql, account, page.ids,
            [&](const Stmt& l) {
                Doc& cur = page.of(l.integer(0));
                cur.hasLines = true;
                if (!cur.visible)
                    return;
                const std::int64_t commodity = l.integer(1), depot = l.integer(2);
                if (!Within(who.depots, depot))
                    cur.visible = false;
                Scaled qty = l.integer(3);
                std::string unit, note;
                if (!l.isNull(3) && !l.isNull(4) && !l.isNull(5)) {
                    unit = l.text(4);
                    note = l.text(5);
                } else {
                    // A line whose values are not kept (another writer stored it, or SQL
                    // could not tell them): read from its text.
                    body.bind(1, account).bind(2, l.integer(6));
                    const Json b =
                        body.step() ? MembersOfText(body.view(0), kListLineKeys) : Json::object();
                    body.reset();
                    qty = ScaledOf(Member(b, "SRE_Qty"));
                    unit = TextOf(b, "SRE_CmUnt");
                    note = TextOf(b, "SRE_Node");
                }
                // A line without its movement counts as an entering one at no cost.
                const auto m = moves.find(l.integer(6));
                const Move move = m == moves.end() ? Move{} : m->second;
                const Scaled cost = Abs(move.cost);
                const int sign = move.qty < 0 ? -1 : 1;
                if (sign == itemSign) {
                    if (!cur.itemSeen) {
                        cur.itemSeen = true;
                        cur.item = commodityName(commodity);
                        cur.depot = depotName(depot);
                        cur.unit = std::move(unit);
                    }
                    cur.itemQty += qty;
                    cur.itemAmount += cost;
                    cur.itemMatched = cur.itemMatched || commodity == query.commodity;
                    cur.itemDepotOk = cur.itemDepotOk || depot == query.depot;
                    return;
                }
                cur.partMatched = cur.partMatched || commodity == query.commodity;
                // Split rows of one part (serials, batches) are one entry.
                if (cur.parts.empty() || cur.parts.back().commodity != commodity)
                    cur.parts.push_back(
                        {commodity, sign, commodityName(commodity), std::move(note), 0, 0});
                cur.parts.back().qty += qty;
                cur.parts.back().amount += cost;
            },
            "l.");
    };
    walk.write = [&](const Doc& cur) {
        const bool commodityOk =
            query.commodity == 0 || (query.commodityIsPart ? cur.partMatched : cur.itemMatched);
        if (!cur.hasLines || !commodityOk || !cur.visible || (query.depot != 0 && !cur.itemDepotOk))
            return;
        std::string names, qtys, prices, amounts, nodes;
        for (std::size_t i = 0; i < cur.parts.size(); ++i) {
            const Part& p = cur.parts[i];
            const char* sep = i == 0 ? "" : ",";
            names += sep + CommaSafe(p.name);
            qtys += sep + NumberText(p.qty);
            prices +=
                sep + (hideCost ? std::string()
                                : NumberText(p.qty > 0 ? MulDiv(p.amount, kScale, p.qty) : 0));
            amounts += sep + (hideCost ? std::string() : NumberText(p.amount));
            nodes += sep + CommaSafe(p.node);
        }
        RowText r(rows.next());
        r.integer("SR_ID", cur.id).text("SRDate", cur.date).text("Code", cur.code);
        r.text("Depot", cur.depot).text("PCName", cur.item).scaled("PFre", cur.fee);
        r.scaled("PQty", cur.itemQty).text("PUnit", cur.unit);
        if (hideCost)
            r.text("PPrice", "").text("PAmount", "");
        else
            r.scaled("PPrice", cur.itemQty > 0 ? MulDiv(cur.itemAmount, kScale, cur.itemQty) : 0)
                .scaled("PAmount", cur.itemAmount);
        r.text("SCName", names).text("SQty", qtys).text("SPrice", prices);
        r.text("SAmount", amounts).text("SNode", nodes).text("PUnde", cur.note);
        r.integer("SR_Auditing", cur.auditing).text("SR_AudDate", cur.audDate);
        r.integer("SR_UserID", cur.owner).integer("SR_ReCode", query.kind);
    };
    return WalkPages(db, rows, kOrder, walk);
}

Json ListInstallDocuments(Db& db, const Caller& who, const InstallListQuery& query, bool hideCost) {
    return RowsOf(
        [&](RowStream& rows) { return WriteInstallDocumentList(db, who, query, hideCost, rows); });
}

} // namespace store::ledger
