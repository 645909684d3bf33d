/*
 * Builds JSON payloads for shop documents, saves them through the ledger's own save functions and
 * describes the list queries that should find them again. A HistoryBook is made on a fixture
 * first, and its constructor gathers the depots, partners and items that the payloads refer to.
 * Its fill then passes date(i) and ids picked by index through the builder functions, and files
 * the returned document ids by name. Write-offs and invoices read the ids of earlier sales and
 * receipts, so those kinds have to be booked before them. ListCalls takes the date range that was
 * filled and names the row fields in which ids and dates come back.
 */
#pragma once
// A shop's document history of every kind that has a history list, booked in-process through the
// ledger itself (a thousand documents a transaction, in date order), and the list operations as
// the list screens ask for them. For the list tests and the list benchmark.
#include "LedgerFixture.h"
#include "store/ledger/Ledger.h"
#include "store/ledger/TakeStock.h"

#include <QDate>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace history {

namespace lg = store::ledger;

// Day 0 is 2025-01-01, and addDays carries over months and years: 31 gives 2025-02-01 and 365
// gives 2026-01-01. Year first with padded fields means that comparing the strings also compares
// the dates.
inline std::string Day(int n) {
    return QDate(2025, 1, 1).addDays(n).toString("yyyy-MM-dd").toStdString();
}

// Finance documents as the finance screens send them.
inline Json Entry(int kind, const std::string& account, double amount) {
    // The kind is a number in the row, while FinanceDoc writes it as text in the head.
    return {{"FE_Account", account},
            {"FE_Amount", amount},
            {"FE_AccountD", "现金"},
            {"FE_DCode", ""},
            {"FE_Node", "分项"},
            {"FE_ReCode", kind},
            {"FE_ID", 0},
            {"DEL", ""}};
}
inline Json FinanceDoc(int kind, qint64 partner, const std::string& date, const Json& rows,
                       const std::string& account = {}) {
    Json head = {{"F_ReCode", std::to_string(kind)},
                 {"F_ID", 0},
                 {"F_code", ""},
                 {"F_date", date},
                 {"F_HXList", ""},
                 {"F_SRIDList", ""},
                 {"F_CustID", partner},
                 {"F_StaffID", 0},
                 {"F_Disj", 0},
                 {"F_Node", "备注"},
                 {"F_Auditing", 0}};
    // Without an account the key is left out altogether rather than sent empty. In fill only the
    // "other" documents pass one, because their rows name no account.
    if (!account.empty())
        head["F_Account"] = account;
    return {{"MainData", head}, {"SubData", rows}, {"IsAuditing", false}};
}

// An advance receipt set against a stock-out, both of one customer.
inline Json WriteOff(qint64 customer, qint64 receipt, qint64 sale, const std::string& date) {
    // Yields JSON as text, not as a nested object, with the document id built into the keys: item
    // 42 of kind "10005" gives ReCode_42 = "10005" and HXJE_42 = "5".
    const auto list = [](qint64 item, const char* kind) {
        const std::string id = std::to_string(item);
        return wire::DumpCompact(Json{{"ReCode_" + id, kind}, {"HXJE_" + id, "5"}});
    };
    // The left side holds the receipt and the right side the sale, under 10012 and 10005, the same
    // kinds fill books them with. The id in W_IDs_L or W_IDs_R must be the one inside the matching
    // W_HXList text, so both come from the same argument.
    Json head = {{"W_ReCode", 10026},
                 {"W_ID", 0},
                 {"W_Code", ""},
                 {"W_CustID_L", customer},
                 {"W_CustID_R", 0},
                 {"W_TypeIdx", 0},
                 {"W_TypeTxt", "预收冲应收"},
                 {"W_Auditing", false},
                 {"W_Date", date},
                 {"W_Node", "冲抵"},
                 {"W_IDs_L", std::to_string(receipt)},
                 {"W_IDs_R", std::to_string(sale)},
                 {"W_HXList_L", list(receipt, "10012")},
                 {"W_HXList_R", list(sale, "10005")}};
    return {{"MainData", head}, {"IsAuditing", false}};
}

// Unlike the other builders this returns one flat object without MainData. The sale appears twice,
// as a bare id and as JSON text: sale 42 gives HX_42 = 5 and HXCode_42 = 10005, here as numbers
// where WriteOff uses strings. The index n keeps the invoice codes apart within a run, FP0, FP1
// and so on.
inline Json Invoice(qint64 customer, qint64 sale, int n, const std::string& date) {
    const std::string doc = std::to_string(sale);
    const Json hx = {{"HX_" + doc, 5}, {"HXCode_" + doc, 10005}};
    return {{"IN_ID", "0"},
            {"IN_CustID", customer},
            {"IN_Date", date},
            {"IN_Cntt", "某某公司"},
            {"IN_Dutynum", "91330000"},
            {"IN_Code", "FP" + std::to_string(n)},
            {"IN_Amount", "5"},
            {"IN_ReCode", 10034},
            {"IN_IDList", doc},
            {"IN_IHXList", wire::DumpCompact(hx)},
            {"IN_Smm", ""}};
}

inline Json Assembly(const std::vector<qint64>& parts, qint64 item, qint64 depot,
                     const std::string& date) {
    // Parts and finished item share one row shape and differ only in the item id and the line
    // code.
    const auto row = [depot](qint64 c, int lineCode) {
        return Json{{"SRE_CmID", c},          {"SRE_CDeptcd", std::to_string(depot)},
                    {"SRE_CmUnt", "个"},      {"SRE_Qty", 1},
                    {"SRE_Price", 0},         {"SRE_Amount", 0},
                    {"SRE_Fre", 1},           {"SRE_IMEI", ""},
                    {"SRE_ReCode", lineCode}, {"SRE_ID", 0},
                    {"SRE_IsDell", ""}};
    };
    Json sub = Json::array();
    for (qint64 p : parts)
        sub.push_back(row(p, 10005));
    // The finished item follows the parts under 10002, so three parts give four rows, all in the
    // same depot.
    sub.push_back(row(item, 10002));
    Json head = {{"SR_ReCode", 10022}, {"SR_ID", 0},        {"SR_Code", ""},
                 {"SR_Date", date},    {"SR_StaffID", 0},   {"SR_Fre", 1},
                 {"SR_Frend", "人工"}, {"SR_Node", "批量"}, {"SR_Auditing", 0}};
    return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}};
}

// The counted 1000 and the system quantity 0 are constants; nothing is read from stock here. The
// depot has to be given in the head and again in the line.
inline Json TakeStockCount(qint64 depot, qint64 c, const std::string& date) {
    const Json line = {{"TSE_SysQty", 0},     {"TSE_SysPrice", 0}, {"TSE_PQty", 1000},
                       {"TSE_YKQty", ""},     {"TSE_CID", c},      {"TSE_ID", 0},
                       {"TSE_Deptcd", depot}, {"TSE_TSID", 0},     {"TSE_YIMEI", ""},
                       {"TSE_YShel", ""},     {"TSE_KIMEI", ""},   {"TSE_KShel", ""}};
    return {{"MainData", {{"TS_ID", 0}, {"TS_Date", date}, {"TS_Deptcd", depot}}},
            {"SubData", Json::array({line})}};
}

// The names of the lists: stock, orders, install, transfers, costs, takestock, receipts, other,
// accounts, writeoffs, invoices.
inline const std::vector<std::string>& ListNames() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The strings must match those tested in fill and the names in ListCalls. "opening" and
    // "sales" are booked as groundwork and are not lists.
    static const std::vector<std::string> names = {"stock",    "orders",    "install",  "transfers",
                                                   "costs",    "takestock", "receipts", "other",
                                                   "accounts", "writeoffs", "invoices"};
    return names;
}

// A list operation with the query of its whole range, and the keys of each row's document id
// and date with the direction of the list's order.
struct ListCall {
    std::string name, op;
    Json query;
    // Row keys may differ from the field named in the query, and from list to list: SR_Date for
    // stock, SRDate for install.
    std::string idKey, dateKey;
    // ListCalls fills this struct by position, so a field added or moved in the middle shifts the
    // values after it.
    bool newestFirst = false;
};

// Both dates go into every query, as sDate and eDate, and the remaining filters stay empty, zero
// or at a fixed type. To cover ten documents dated with Day, pass Day(0) and Day(9).
inline std::vector<ListCall> ListCalls(const std::string& from, const std::string& to) {
    // The entries follow the order of ListNames. The blank value of a filter varies by operation:
    // CustID is 0 for receipts but an empty string for invoices.
    return {
        {"stock",
         "Storage_model/getTableDataE",
         {{"findTxt", ""},
          {"CustID", 0},
          {"sDate", from},
          {"eDate", to},
          {"DateType", "SR_Date"},
          {"SR_State", ""},
          {"SR_DeptNm", ""},
          {"tblType", "10002"}},
         "SR_ID",
         "SR_Date",
         true},
        {"orders",
         "Order_model/GetSellTtlDataE",
         {{"findTxt", ""},
          {"CustID", 0},
          {"isEnd", "0"},
          {"sDate", from},
          {"eDate", to},
          {"DateType", "o_yd_date"},
          {"tblType", "10004,10019"}},
         "o_ID",
         "o_yd_date",
         true},
        {"install",
         "Storage_model/readInstaOrDismDataList",
         {{"DH", ""},
          {"CmmdtID", 0},
          {"CmmdtType", 0},
          {"sDate", from},
          {"eDate", to},
          {"DeptID", ""},
          {"MainType", "10002"},
          {"tblType", "10022"}},
         "SR_ID",
         "SRDate",
         true},
        {"transfers",
         "Storage_model/readSRDataSE_DB",
         {{"CmmdtID", 0},
          {"sDate", from},
          {"eDate", to},
          {"SR_Code", ""},
          {"DeptType", "SRE_CDeptcd"},
          {"SR_DeptID", ""},
          {"tblType", "10007"}},
         "SR_ID",
         "SR_Date",
         false},
        {"costs",
         "Storage_model/CostAdjustmentData",
         {{"CmmdtID", ""}, {"sDate", from}, {"eDate", to}, {"CmmType", ""}, {"DepotID", ""}},
         "SR_ID",
         "SR_Date",
         false},
        {"takestock",
         "Storage_model/TakeStockList",
         {{"sDate", from}, {"eDate", to}, {"CmmdtID", ""}, {"DepotID", ""}, {"CmmType", ""}},
         "TS_ID",
         "TS_Date",
         true},
        {"receipts",
         "Storage_model/readFinanceDataList",
         {{"CustID", 0},
          {"sDate", from},
          {"eDate", to},
          {"Account", ""},
          {"UserID", ""},
          {"Code", ""},
          {"tblType", "10011,10012"}},
         "F_ID",
         "单据日期",
         false},
        {"other",
         "Storage_model/readFinanceOtherDataList",
         {{"CustID", 0}, {"sDate", from}, {"eDate", to}, {"Code", ""}, {"tblType", "10030,10031"}},
         "F_ID",
         "单据日期",
         false},
        {"accounts",
         "Storage_model/readFinanceAccountsDataRowS",
         {{"UserID", ""}, {"sDate", from}, {"eDate", to}, {"Code", ""}},
         "F_ID",
         "单据日期",
         false},
        {"writeoffs",
         "financehx_r_model/GetWriteOffList",
         {{"CustID", 0}, {"sDate", from}, {"eDate", to}, {"Dh", ""}},
         "W_ID",
         "W_Date",
         false},
        {"invoices",
         "Storage_model/GetInvoiceDataList",
         {{"CustID", ""},
          {"sDate", from},
          {"eDate", to},
          {"DateIdx", 0},
          {"codeIdx", 0},
          {"code", ""},
          {"tblType", "10034"}},
         "IN_ID",
         "发票日期",
         false},
    };
}

// Books `n` documents of each named kind (all when `kinds` is empty) dated `date(i)`, in date
// order; the ids booked by list name. False with the refusal in `error` when a save fails.
class HistoryBook {
public:
    explicit HistoryBook(LedgerFixture& f) : f_(f) {
        depot = f.depot("主仓");
        shop = f.depot("门店仓");
        supplier = f.partner("供应商");
        // Twenty customers and fifty items are reused in rotation by fill, so a pairing of
        // customer(i) with item(i) comes round again after 100 documents.
        for (int i = 0; i < 20; ++i)
            customers.push_back(f.partner("客户" + std::to_string(i)));
        for (int i = 0; i < 50; ++i)
            items.push_back(f.commodity("商品" + std::to_string(i)));
    }

    // Opening stock and the issues use depot; shop receives the transfers and is the place counted
    // by the stock-takes.
    qint64 depot = 0, shop = 0, supplier = 0;
    std::vector<qint64> customers, items;
    // Position i holds the id of document i, which write-offs and invoices depend on. fill appends
    // and does not clear, so the positions match only for the first fill of an object.
    std::map<std::string, std::vector<qint64>> ids;
    // Once set, it stops the remaining bookings, and fill does not reset it.
    std::string error;
    // Told after each kind is booked, with how many documents of it.
    std::function<void(const std::string& what, size_t count)> booked;

    // Kinds are booked one after another, so the dates start again at date(0) for each; date
    // should not go backwards as its argument grows. A name that is not in ListNames books nothing
    // of its own. With n = 0 the opening stock is still booked.
    bool fill(int n, const std::function<std::string(int)>& date, std::set<std::string> kinds) {
        if (kinds.empty())
            kinds.insert(ListNames().begin(), ListNames().end());
        store::Db db(f_.dbPath);
        const lg::Caller who = lg::CallerFor(db, f_.account, 0, /*isMain=*/true);
        // Saves count documents under one name, giving save the running index. That index
        // continues across batches: 2500 documents make transactions of 1000, 1000 and 500. After
        // an earlier error the loop does not start, so save is not called.
        const auto book = [&](const std::string& what, int count,
                              const std::function<lg::Outcome(int)>& save) {
            // The reference stays good while save looks up other names in ids, because inserting
            // into a std::map does not move its elements.
            std::vector<qint64>& out = ids[what];
            for (int done = 0; done < count && error.empty();) {
                store::Transaction tx(db);
                for (int k = 0; k < 1000 && done < count; ++k, ++done) {
                    const lg::Outcome o = save(done);
                    if (!o.ok) {
                        // The number is the zero-based index of the refused document. The return
                        // skips the commit, and ids may already hold entries of that batch, so use
                        // ids only when fill returned true.
                        error = what + " " + std::to_string(done) + ": " + o.message;
                        return;
                    }
                    out.push_back(o.docId);
                }
                tx.commit();
            }
            // Runs after the last commit, for "opening" and "sales" as well. The count is the
            // length of the whole id list, including what an earlier fill put there.
            if (booked && error.empty())
                booked(what, out.size());
        };
        const auto want = [&](const char* k) { return kinds.count(k) > 0; };
        const auto customer = [&](int i) { return customers[i % customers.size()]; };
        // Wraps round, so callers may pass i + 1 or i * 3 + k without a bounds check: index 50 is
        // item 0 again.
        const auto item = [&](int i) { return items[i % items.size()]; };
        // Opening stock large enough for every issue that follows.
        book("opening", 1, [&](int) {
            // One document with a line for every item, dated date(0) and booked whatever kinds are
            // asked for. It has the same kind, 10002, as the stock documents but is filed as
            // "opening", so ids["stock"] does not contain it.
            std::vector<LedgerFixture::Line> lines;
            for (qint64 c : items)
                lines.push_back({c, depot, 1e6, 1e7});
            return lg::SaveStockDocument(
                db, who, LedgerFixture::stockPayload(10002, 0, date(0), supplier, lines), nullptr);
        });
        // A write-off needs a receipt and a sale, and an invoice needs a sale. Asking for any of
        // the three books both, so ids can hold kinds the caller did not name.
        const bool money = want("receipts") || want("writeoffs") || want("invoices");
        if (want("stock"))
            book("stock", n, [&](int i) {
                return lg::SaveStockDocument(
                    db, who,
                    LedgerFixture::stockPayload(
                        10002, 0, date(i), supplier,
                        {{item(i), depot, 2, 20}, {item(i + 1), shop, 1, 10}}),
                    nullptr);
            });
        if (money)
            book("sales", n, [&](int i) {
                return lg::SaveStockDocument(db, who,
                                             LedgerFixture::stockPayload(10005, 0, date(i),
                                                                         customer(i),
                                                                         {{item(i), depot, 1, 10}}),
                                             nullptr);
            });
        if (money)
            book("receipts", n, [&](int i) {
                // The two rows add up to 10, split over two accounts, which covers the 5 that the
                // write-off later takes.
                return lg::SaveFinanceDocument(
                    db, who,
                    FinanceDoc(10012, customer(i), date(i),
                               Json::array({Entry(10012, "1 现金", 6), Entry(10012, "2 银行", 4)})),
                    nullptr);
            });
        if (want("writeoffs"))
            book("writeoffs", n, [&](int i) {
                // Using the same i throughout makes the receipt, the sale and the write-off belong
                // to one customer. Both positions exist, because this runs only if the two earlier
                // bookings reached n without an error.
                return lg::SaveWriteOff(
                    db, who, WriteOff(customer(i), ids["receipts"][i], ids["sales"][i], date(i)),
                    nullptr);
            });
        if (want("invoices"))
            book("invoices", n, [&](int i) {
                return lg::SaveInvoice(db, who, Invoice(customer(i), ids["sales"][i], i, date(i)),
                                       nullptr);
            });
        if (want("other"))
            book("other", n, [&](int i) {
                // The rows are written out here because they carry FE_Type and no account, unlike
                // those from Entry; the account goes into the head.
                return lg::SaveFinanceDocument(
                    db, who,
                    FinanceDoc(10030, 0, date(i),
                               Json::array({{{"FE_Type", "利息"}, {"FE_Amount", 100}},
                                            {{"FE_Type", "退款"}, {"FE_Amount", 50}}}),
                               "1 现金"),
                    nullptr);
            });
        if (want("accounts"))
            book("accounts", n, [&](int i) {
                Json p = FinanceDoc(10032, 0, date(i),
                                    Json::array({{{"FE_Account", "1 现金"},
                                                  {"FE_Amount", 100},
                                                  {"FE_ReCode", 10032},
                                                  {"FE_Type", "1"}},
                                                 {{"FE_Account", "2 银行"},
                                                  {"FE_Amount", 100},
                                                  {"FE_ReCode", 10033},
                                                  {"FE_Type", "1"}}}));
                // Replaces the text "10032" that FinanceDoc wrote with a number.
                p["MainData"]["F_ReCode"] = 10032;
                return lg::SaveFinanceDocument(db, who, p, nullptr);
            });
        if (want("orders"))
            book("orders", n, [&](int i) {
                std::vector<LedgerFixture::OLine> lines;
                // Takes three consecutive items per order: order 0 has items 0 to 2, order 1 has 3
                // to 5, and order 16 wraps to 48, 49 and 0.
                for (int k = 0; k < 3; ++k)
                    lines.push_back({item(i * 3 + k), depot, 3, 30});
                return lg::SaveOrder(
                    db, who, LedgerFixture::orderPayload(10004, 0, customer(i), date(i), lines),
                    nullptr);
            });
        // Parts and item taken in turn, so that no cost chain holds every assembly.
        if (want("install"))
            book("install", n, [&](int i) {
                // Assembly 0 uses items 0, 1 and 2 to make item 3, and assembly 1 uses 1, 2 and 3
                // to make item 4. At 47 the parts are 47, 48 and 49 and the product is item 0.
                return lg::SaveInstallDocument(
                    db, who,
                    Assembly({item(i), item(i + 1), item(i + 2)}, item(i + 3), depot, date(i)),
                    nullptr);
            });
        if (want("transfers"))
            book("transfers", n, [&](int i) {
                return lg::SaveStockTransfer(
                    db, who,
                    LedgerFixture::transferPayload(0, date(i), {{item(i), depot, shop, 1}}),
                    nullptr);
            });
        if (want("costs"))
            book("costs", n, [&](int i) {
                return lg::SaveCostAdjustment(
                    db, who, LedgerFixture::costPayload(0, date(i), {{item(i), depot, 1}}),
                    nullptr);
            });
        if (want("takestock"))
            book("takestock", n, [&](int i) {
                // Counts the shop, so the large opening stock in depot is not what gets counted.
                return lg::SaveTakeStock(db, who, TakeStockCount(shop, item(i), date(i)), nullptr);
            });
        return error.empty();
    }

private:
    // Held by reference and used again in fill, so the fixture must outlive this object.
    LedgerFixture& f_;
};

} // namespace history
