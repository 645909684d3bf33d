// Stock transfers and cost adjustments over HTTP against quillo-service: what each warehouse
// holds and is worth after transfers, edits, back-dated receipts, adjustments and deletes; serials
// and batches that move with them; their lists; two tills moving the same goods at once.
#include "StaffUsers.h"
#include "store/SerialStock.h"

#include <QThread>

#include <memory>

namespace {

// Quantities and amounts are compared as whole numbers of ten-thousandths, so 1 phone is 10000 and
// 11.50 is 115000. The costs read through lineCost below are on another scale, hundredths: the
// same 11.50 is 1150 there.
constexpr long long kS = 10000;
using Stock = std::pair<long long, long long>;

// Rounds instead of truncating, because a product such as 1.1 x 10000 need not come out exact in a
// double and a cut would lose one unit. The order is quantity first, then value, as in the pairs
// compared with f.stockOf.
Stock St(double qty, double value) {
    return {std::llround(qty * kS), std::llround(value * kS)};
}

} // namespace

// The slots share one service, one database and three warehouses, and Qt Test runs them in the
// order they are declared. Each test creates its own commodities, so stock left over from one does
// not disturb the balances of the next. Lists without a commodity filter do see other tests'
// documents and are kept apart only by their dates, so a new test should take dates outside the
// ranges already in use.
class TestTransfer : public QObject {
    Q_OBJECT
    // Recent movements settled every few, so that chains are read across both indexes.
    LedgerFixture f{{"--set", "ledger_recent_moves=3"}};
    // Zero until initTestCase has run; every test after it takes these warehouses as given.
    qint64 main_ = 0, shop = 0, third = 0;

    // Reads the database file directly over a connection of its own, not through HTTP, so it
    // checks what was stored and not what a reply claims. The result is scaled by kS: one serial
    // held gives 10000, one that is gone gives 0. For batches the production date is passed too.
    long long serialQty(qint64 c, qint64 depot, store::SerialKind kind, const std::string& code,
                        const std::string& prod = {}) {
        store::Db db(f.dbPath);
        return store::SerialStockQty(db, f.account, c, depot, kind, code, prod);
    }
    // An empty text means that the stored balances equal a recomputation from scratch, which is
    // why the tests compare it with an empty QString.
    std::string recomputed() { return f.differenceFromFullRecomputation(); }
    // Gives 0 when the reply carries no object, as after a delete, which answers with an empty
    // array. Since 0 as a document id asks for a new document in the payloads, check the reply's
    // state before passing this id on to a save.
    static qint64 Id(const Reply& r) { return r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0; }
    // The stored ids of a transfer's first line: out-entry, in-entry and their key.
    static LedgerFixture::TLine StoredLine(const Reply& r, LedgerFixture::TLine l) {
        // Only the out-entry is looked for, as it holds its own id and, in SRE_ORID, that of its
        // in-entry. The search stops at the first one, so for a transfer of several lines the line
        // passed in must be the first. It is a copy: commodity, warehouses and quantity stay as
        // given and just the three ids change, and without a match it comes back as it was.
        for (const Json& e : r.val["SubData"])
            if (wire::ValueText(e["SRE_ReCode"]) == "10007") {
                l.outId = e.value("SRE_ID", 0LL);
                l.inId = e.value("SRE_ORID", 0LL);
                l.key = wire::ValueText(e["SRE_CSREID"]);
                break;
            }
        return l;
    }

private slots:
    void initTestCase() {
        // QVERIFY2 leaves the function on failure, so no warehouse is set up without a running
        // service, and Qt Test then skips the tests themselves.
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        main_ = f.depot("主仓库");
        shop = f.depot("门店仓");
        third = f.depot("备用仓");
    }
    void cleanupTestCase() { f.service.stop(); }

    // 10 at 2.00 in the main warehouse; 3 moved to the shop; 3 more bought there; the transfer
    // re-saved with 5; a back-dated receipt in the source; the transfer deleted.
    void transferMovesQuantityAtTheSourceAverage() {
        const qint64 c = f.commodity("调拨苹果");
        // 10 worth 20.00 give an average of 2.00, on which the figures up to the back-dated
        // receipt rest.
        QVERIFY(f.stock(10002, "2026-06-01", {{c, main_, 10, 20}}));
        LedgerFixture::TLine line{c, main_, shop, 3};
        const Reply t = f.saveTransfer(LedgerFixture::transferPayload(0, "2026-06-05", {line}));
        QVERIFY2(t.state == 1, t.mess.c_str());
        const qint64 id = Id(t);
        // 3 x 2.00 = 6.00 leave the main warehouse and the same 6.00 arrive in the shop, so the
        // two together still hold 10 worth 20.00.
        QCOMPARE(f.stockOf(c, main_), St(7, 14));
        QCOMPARE(f.stockOf(c, shop), St(3, 6));
        QVERIFY(!wire::ValueText(t.val["SR_Code"]).empty());
        // One line is stored as two entries, one going out and one coming in.
        QCOMPARE(t.val["SubData"].size(), size_t(2));

        // Dated after the transfer and bought at 4.00, so the shop now mixes two prices: 6.00 +
        // 12.00 = 18.00 for 6.
        QVERIFY(f.stock(10002, "2026-06-06", {{c, shop, 3, 12}}));
        QCOMPARE(f.stockOf(c, shop), St(6, 18));

        // Re-saved with 5: the stored 3 go back first, so 5 move, not 8.
        line = StoredLine(t, line);
        // The line carries the stored ids from StoredLine, which lets the save recognise it as an
        // edit of the existing pair and not as a new one.
        line.qty = 5;
        const Reply again =
            f.saveTransfer(LedgerFixture::transferPayload(id, "2026-06-05", {line}));
        QVERIFY2(again.state == 1, again.mess.c_str());
        QCOMPARE(Id(again), id);
        // The edit has to keep the entry's id, not replace the pair with a fresh one.
        QCOMPARE(StoredLine(again, line).outId, line.outId);
        QCOMPARE(f.stockOf(c, main_), St(5, 10));
        // The shop's own 3 worth 12.00 plus 5 x 2.00 from the transfer give 8 worth 22.00.
        QCOMPARE(f.stockOf(c, shop), St(8, 22));
        QCOMPARE(QString::fromStdString(recomputed()), QString());

        // A receipt before the transfer raises the source's average to 3.00: the 5 moved are
        // now worth 15.00 in both warehouses.
        QVERIFY(f.stock(10002, "2026-05-30", {{c, main_, 10, 40}}));
        // The source now has 20 worth 20.00 + 40.00 = 60.00 before the transfer. Taking 5 x 3.00
        // away leaves 15 worth 45.00, and the shop has 12.00 + 15.00 = 27.00.
        QCOMPARE(f.stockOf(c, main_), St(15, 45));
        QCOMPARE(f.stockOf(c, shop), St(8, 27));
        QCOMPARE(QString::fromStdString(recomputed()), QString());

        // Deleting the transfer gives both warehouses back what they had without it.
        const Reply del = f.undo(id, true);
        QVERIFY2(del.state == 1, del.mess.c_str());
        QVERIFY(del.val.is_array() && del.val.empty());
        QCOMPARE(f.stockOf(c, main_), St(20, 60));
        QCOMPARE(f.stockOf(c, shop), St(3, 12));
        QVERIFY(f.readTransfer(id).val.is_null());
        QCOMPARE(QString::fromStdString(recomputed()), QString());
    }

    // A chain of transfers feeds its costs onward: main -> shop -> third, then a back-dated
    // receipt in main changes the value that reaches the third warehouse.
    void transfersFeedTheirCostsOnward() {
        const qint64 c = f.commodity("调拨香蕉");
        // 4 worth 8.00 go to the shop in full, and half of them go on to the third warehouse,
        // which therefore starts at 2 worth 4.00.
        QVERIFY(f.stock(10002, "2026-07-01", {{c, main_, 4, 8}}));
        QVERIFY(
            f.saveTransfer(LedgerFixture::transferPayload(0, "2026-07-02", {{c, main_, shop, 4}}))
                .state == 1);
        QVERIFY(
            f.saveTransfer(LedgerFixture::transferPayload(0, "2026-07-03", {{c, shop, third, 2}}))
                .state == 1);
        QCOMPARE(f.stockOf(c, third), St(2, 4));
        // Dated before both transfers, so the cost of the first changes and, through the shop's
        // average, the cost of the second. Recosting only the warehouse that got the receipt would
        // leave the third at its old 4.00.
        QVERIFY(f.stock(10002, "2026-06-30", {{c, main_, 4, 24}}));
        // Main held 8 worth 32.00 when it sent 4 (16.00); the shop sent half of that on.
        QCOMPARE(f.stockOf(c, main_), St(4, 16));
        QCOMPARE(f.stockOf(c, shop), St(2, 8));
        QCOMPARE(f.stockOf(c, third), St(2, 8));
        QCOMPARE(QString::fromStdString(recomputed()), QString());
    }

    void serialsAndBatchesMoveWithTheirProductionDate() {
        // The two flags choose the tracking: 1, 0 gives a commodity kept by serial, 0, 1 one kept
        // by batch.
        const qint64 phone = f.commodity("调拨手机", 1, 0);
        const qint64 milk = f.commodity("调拨牛奶", 0, 1);
        // Serials go as one comma-separated text, and their number matches the quantity: two codes
        // for 2 phones worth 100.00 each.
        QVERIFY(f.stock(10002, "2026-06-01", {{phone, main_, 2, 200, "SN-A,SN-B"}}));
        QVERIFY(f.stock(10002, "2026-06-01", {{milk, main_, 5, 50, "B1", "2026-01-15"}}));

        LedgerFixture::TLine serial{phone, main_, shop, 1, "SN-A"};
        LedgerFixture::TLine batch{milk, main_, shop, 2, "B1"};
        const Reply t =
            f.saveTransfer(LedgerFixture::transferPayload(0, "2026-06-02", {serial, batch}));
        QVERIFY2(t.state == 1, t.mess.c_str());
        QCOMPARE(serialQty(phone, main_, store::SerialKind::Imei, "SN-A"), 0LL);
        QCOMPARE(serialQty(phone, shop, store::SerialKind::Imei, "SN-A"), kS);
        // The batch keeps the production date it had in the source; the client sent none.
        QCOMPARE(serialQty(milk, shop, store::SerialKind::Batch, "B1", "2026-01-15"), 2 * kS);
        QCOMPARE(serialQty(milk, main_, store::SerialKind::Batch, "B1", "2026-01-15"), 3 * kS);
        // One of two phones worth 200.00 together, so 100.00 moves with it.
        QCOMPARE(f.stockOf(phone, shop), St(1, 100));

        // The stored document pairs each out-entry with its in-entry.
        const Reply read = f.readTransfer(Id(t));
        QCOMPARE(read.state, 1);
        QCOMPARE(read.val["SubData"].size(), size_t(4));
        // Entries come in pairs, out before in, hence the step of two: 0 and 1 belong to the
        // phone, 2 and 3 to the milk.
        for (size_t i = 0; i < 4; i += 2) {
            const Json& out = read.val["SubData"][i];
            const Json& in = read.val["SubData"][i + 1];
            QCOMPARE(wire::ValueText(out["SRE_ReCode"]), std::string("10007"));
            QCOMPARE(wire::ValueText(in["SRE_ReCode"]), std::string("10016"));
            // This link and the shared SRE_CSREID below are what StoredLine reads to re-save a
            // line, so the pair must agree on both.
            QCOMPARE(out.value("SRE_ORID", 0LL), in.value("SRE_ID", 0LL));
            QCOMPARE(wire::ValueText(out["SRE_CSREID"]), wire::ValueText(in["SRE_CSREID"]));
            // Each entry names the warehouse it books in, so the in-entry carries the shop and not
            // the source.
            QCOMPARE(in.value("SRE_CDeptcd", 0LL), shop);
        }
        // Entry 2 is the out-entry of the batch line. Its production date was filled in from the
        // source's stock.
        QCOMPARE(wire::ValueText(read.val["SubData"][2]["SRE_ShSDate"]), std::string("2026-01-15"));

        // Moving the same serial from the main warehouse again is refused; so are a batch
        // not held there and a line still waiting for its pick.
        const long long docs = f.documentCount();
        // The last of the four has another reason to fail: batch B1 is held in the main warehouse,
        // but source and target are the same.
        for (const LedgerFixture::TLine& bad :
             {LedgerFixture::TLine{phone, main_, third, 1, "SN-A"},
              LedgerFixture::TLine{milk, main_, third, 1, "B9"},
              LedgerFixture::TLine{phone, main_, third, 1, "请选择"},
              LedgerFixture::TLine{milk, main_, main_, 1, "B1"}}) {
            const Reply r = f.saveTransfer(LedgerFixture::transferPayload(0, "2026-06-03", {bad}));
            QVERIFY2(r.state == 0, bad.codes.c_str());
            QVERIFY(!r.mess.empty());
        }
        QCOMPARE(f.documentCount(), docs);
        QCOMPARE(serialQty(phone, shop, store::SerialKind::Imei, "SN-A"), kS);

        // Deleting puts serial and batch back where they came from.
        QCOMPARE(f.undo(Id(t), true).state, 1);
        // All five cartons are back in the main warehouse under their original production date,
        // the 3 that stayed and the 2 that moved.
        QCOMPARE(serialQty(phone, main_, store::SerialKind::Imei, "SN-A"), kS);
        QCOMPARE(serialQty(phone, shop, store::SerialKind::Imei, "SN-A"), 0LL);
        QCOMPARE(serialQty(milk, main_, store::SerialKind::Batch, "B1", "2026-01-15"), 5 * kS);
        QCOMPARE(QString::fromStdString(recomputed()), QString());
    }

    // A stored line marked deleted, or left out of the save, is removed with its pair; audited
    // transfers are locked until un-audited.
    void deletedPairsGoAndAuditLocks() {
        const qint64 a = f.commodity("调拨梨"), b = f.commodity("调拨桃");
        QVERIFY(f.stock(10002, "2026-06-01", {{a, main_, 10, 10}, {b, main_, 10, 10}}));
        LedgerFixture::TLine la{a, main_, shop, 2}, lb{b, main_, shop, 3};
        const Reply t = f.saveTransfer(LedgerFixture::transferPayload(0, "2026-06-02", {la, lb}));
        QVERIFY2(t.state == 1, t.mess.c_str());
        const qint64 id = Id(t);
        // The reply's first out-entry belongs to la, because la was sent first. lb deliberately
        // gets no ids.
        la = StoredLine(t, la);
        la.del = true;
        // The last argument saves the transfer as audited, which the refusals further down depend
        // on.
        Json payload = LedgerFixture::transferPayload(id, "2026-06-02", {la, lb}, true);
        // lb goes as a new pair; la is marked deleted.
        const Reply r = f.saveTransfer(payload);
        QVERIFY2(r.state == 1, r.mess.c_str());
        // Only the new pair of lb remains. Its earlier pair was not in the payload and so is
        // removed. Had it stayed, the shop would hold 6 of b and not 3.
        QCOMPARE(r.val["SubData"].size(), size_t(2));
        QCOMPARE(f.stockOf(a, shop), St(0, 0));
        QCOMPARE(f.stockOf(b, shop), St(3, 3));
        // Audited: neither an edit nor a delete goes through until it is un-audited.
        QCOMPARE(f.saveTransfer(LedgerFixture::transferPayload(id, "2026-06-02", {lb})).state, 0);
        QCOMPARE(f.undo(id, true).state, 0);
        // With false the document stays and only its lock goes, so the next save is judged by its
        // lines and not refused for the audit.
        const Reply un = f.undo(id, false);
        QVERIFY2(un.state == 1, un.mess.c_str());
        QCOMPARE(un.val.value("SR_Auditing", -1), 0);
        // A save whose pairs are all marked deleted stores nothing.
        lb = StoredLine(un, lb);
        lb.del = true;
        const Reply none = f.saveTransfer(LedgerFixture::transferPayload(id, "2026-06-02", {lb}));
        // The save is refused as a whole instead of leaving a transfer without lines, so the
        // stored pair and its stock stay as they were.
        QCOMPARE(none.state, 0);
        QCOMPARE(f.stockOf(b, shop), St(3, 3));
        QCOMPARE(QString::fromStdString(recomputed()), QString());
    }

    void transferListShowsOneRowPerLine() {
        const qint64 a = f.commodity("列表甲"), b = f.commodity("列表乙");
        QVERIFY(f.stock(10002, "2026-08-01", {{a, main_, 10, 10}, {b, shop, 10, 10}}));
        const Reply t1 = f.saveTransfer(LedgerFixture::transferPayload(
            0, "2026-08-02", {{a, main_, shop, 1}, {a, main_, third, 2}}));
        const Reply t2 =
            f.saveTransfer(LedgerFixture::transferPayload(0, "2026-08-03", {{b, shop, main_, 4}}));
        QVERIFY(t1.state == 1 && t2.state == 1);
        // DeptType names the side that SR_DeptID filters on: SRE_CDeptcd is the source,
        // SRE_CDeptcdTo the target. A warehouse of 0 is sent as an empty text, which means no
        // filter.
        auto list = [&](const std::string& type, qint64 depot, qint64 commodity = 0) {
            return f.call("Storage_model/readSRDataSE_DB",
                          wire::DumpCompact(Json{{"CmmdtID", commodity},
                                                 {"sDate", "2026-08-01"},
                                                 {"eDate", ""},
                                                 {"SR_Code", ""},
                                                 {"DeptType", type},
                                                 {"SR_DeptID", depot ? std::to_string(depot) : ""},
                                                 {"tblType", "10007"}}));
        };
        // The list is open-ended from 2026-08-01 and not limited to a commodity, so it shows
        // exactly three rows only because the tests before this one date their transfers earlier.
        // A transfer with a later date in a test declared above would turn up here.
        const Reply all = list("SRE_CDeptcd", 0);
        QCOMPARE(all.state, 1);
        QCOMPARE(RowsMismatch(all.val, {"PM=列表甲;SRE_Qty=1;FromD=主仓库;ToD=门店仓",
                                        "PM=列表甲;SRE_Qty=2;FromD=主仓库;ToD=备用仓",
                                        "PM=列表乙;SRE_Qty=4;FromD=门店仓;ToD=主仓库"}),
                 QString());
        // Both lines of the first transfer appear as rows of their own that share one document id.
        QCOMPARE(all.val[0].value("SR_ID", 0LL), all.val[1].value("SR_ID", 0LL));
        QCOMPARE(RowsMismatch(list("SRE_CDeptcd", shop).val, {"PM=列表乙"}), QString());
        QCOMPARE(RowsMismatch(list("SRE_CDeptcdTo", shop).val, {"PM=列表甲;ToD=门店仓"}),
                 QString());
        QCOMPARE(RowsMismatch(list("SRE_CDeptcd", 0, b).val, {"PM=列表乙"}), QString());
        // A warehouse key outside the fixed set is refused, never put into the query.
        QCOMPARE(list("SRE_CDeptcd; DROP TABLE x", 0).state, 0);
    }

    // Numbers are counted in characters: 25 Chinese characters are kept and found by the list;
    // 61 characters are too many and the next free number is given instead.
    void longChineseNumberIsKeptAndFound() {
        const qint64 c = f.commodity("编号调拨");
        QVERIFY(f.stock(10002, "2026-08-10", {{c, main_, 5, 5}}));
        std::string code, tooLong;
        // In UTF-8 each of these characters takes three bytes, so this number is 75 bytes long. A
        // limit of 60 counted in bytes would turn it away, while 25 characters fit.
        for (int i = 0; i < 25; ++i)
            code += "调";
        for (int i = 0; i < 61; ++i)
            tooLong += "拨";
        Json p = LedgerFixture::transferPayload(0, "2026-08-11", {{c, main_, shop, 1}});
        p["MainData"]["SR_Code"] = code;
        const Reply t = f.saveTransfer(p);
        QVERIFY2(t.state == 1, t.mess.c_str());
        QCOMPARE(wire::ValueText(t.val["SR_Code"]), code);
        // The payload still has document id 0, so this save books a second transfer and leaves the
        // first with its number.
        p["MainData"]["SR_Code"] = tooLong;
        const Reply other = f.saveTransfer(p);
        QVERIFY2(other.state == 1, other.mess.c_str());
        QVERIFY(wire::ValueText(other.val["SR_Code"]) != tooLong);
        const Reply found = f.call("Storage_model/readSRDataSE_DB",
                                   wire::DumpCompact(Json{{"CmmdtID", c},
                                                          {"sDate", ""},
                                                          {"eDate", ""},
                                                          {"SR_Code", code},
                                                          {"DeptType", "SRE_CDeptcd"},
                                                          {"SR_DeptID", ""},
                                                          {"tblType", "10007"}}));
        QVERIFY2(found.state == 1, found.mess.c_str());
        // Both transfers move the same commodity, so it is the number that has to tell them apart.
        QCOMPARE(found.val.size(), size_t(1));
        QCOMPARE(found.val[0].value("SR_ID", 0LL), Id(t));
    }

    // The transfer and cost-adjustment lists read what they show from values kept beside the
    // lines and heads; a line or head without them (another writer's, or one whose text was
    // rewritten) is read from its text. Either way the reply is byte for byte the same, for
    // every filter and caller.
    void listsFromKeptValuesAreTheTextsLists() {
        const qint64 a = f.commodity("留值甲"), b = f.commodity("留值乙");
        // Plenty of stock in each source warehouse, so that no transfer in the loop below is
        // refused for want of goods.
        QVERIFY(f.stock(10002, "2027-01-01",
                        {{a, main_, 100, 100}, {b, main_, 100, 100}, {a, shop, 100, 100}}));
        const Json rights =
            Json::array({StaffRight(10007, "1234567"), StaffRight(10010, "1234567")});
        // The two staff users cover the two ways a caller's view is narrowed: one is tied to the
        // main warehouse, the other sees only documents of its own. Both have the same rights to
        // transfers (10007) and cost adjustments (10010).
        const StaffUser inMain =
            MakeStaffUser(f, "主仓调拨员", rights, 0, 0, Json{{"US_Depot", std::to_string(main_)}});
        const StaffUser own = MakeStaffUser(f, "只看自己调拨", rights, 1, 1);
        QVERIFY(!inMain.part.empty() && !own.part.empty());
        const std::vector<std::pair<std::string, std::string>> callers = {
            {"main", f.part}, {"main warehouse", inMain.part}, {"own only", own.part}};

        // Line notes of every kind a client sends, fractional quantities, head notes that are
        // plain, escaped or not a text.
        const Json lineNotes[] = {"调出备注", 7, Json(), "带\"引号\"", Json::object({{"x", 1}})};
        const Json headNotes[] = {"单据备注", "引\"号", 12, Json()};
        std::vector<std::string> codes;
        // Eight rounds cycle through three shapes of transfer: rounds 0, 3 and 6 have two lines,
        // 1, 4 and 7 a single one of 0.25, 2 and 5 two lines again, which makes 13 lines. The
        // dates run from 2027-01-02 to 2027-01-05, so the date filter of 3 to 4 January keeps some
        // and drops others.
        for (int i = 0; i < 8; ++i) {
            const std::vector<LedgerFixture::TLine> lines =
                i % 3 == 0
                    ? std::vector<LedgerFixture::TLine>{{a, main_, shop, 1.5}, {b, main_, third, 2}}
                : i % 3 == 1
                    ? std::vector<LedgerFixture::TLine>{{a, shop, main_, 0.25}}
                    : std::vector<LedgerFixture::TLine>{{b, main_, shop, 1}, {a, shop, third, 3}};
            // Rounds 0, 2 and 6 are saved as audited. Round 4 is even too, but it is saved by the
            // restricted user and stays unaudited.
            Json p = LedgerFixture::transferPayload(0, "2027-01-0" + std::to_string(2 + i % 4),
                                                    lines, i % 2 == 0 && i % 3 != 1);
            int n = 0;
            for (Json& row : p["SubData"])
                if (wire::ValueText(row["SRE_ReCode"]) == "10007") {
                    // The index moves on with the round and with the line, so the kinds of note
                    // fall on different shapes of transfer. A null entry means that the note is
                    // left as the payload builder made it.
                    const Json& note = lineNotes[(i + n++) % std::size(lineNotes)];
                    if (!note.is_null())
                        row["SRE_Node"] = note;
                }
            if (const Json& note = headNotes[i % std::size(headNotes)]; !note.is_null())
                p["MainData"]["SR_Node"] = note;
            // Rounds 1, 4 and 7 are saved by the user who sees only their own documents, as are
            // the cost adjustments of rounds 2 and 5. Without them that user's lists would be
            // empty and their comparison would show nothing.
            const Reply t = LedgerFixture::parse(f.service.call("Storage_model/saveUpAllData",
                                                                wire::DumpCompact(p),
                                                                i % 3 == 1 ? own.part : f.part));
            QVERIFY2(t.state == 1, t.mess.c_str());
            codes.push_back(wire::ValueText(t.val["SR_Code"]));

            // Odd rounds adjust a and even ones b, so a filter on a's category has to leave some
            // rows out.
            Json c = LedgerFixture::costPayload(0, "2027-01-0" + std::to_string(2 + i % 4),
                                                {{i % 2 ? a : b, i % 3 ? shop : main_, 1.5}});
            if (const Json& note = headNotes[(i + 1) % std::size(headNotes)]; !note.is_null())
                c["MainData"]["SR_Node"] = note;
            const Reply k = LedgerFixture::parse(f.service.call("Storage_model/CostAdjustment",
                                                                wire::DumpCompact(c),
                                                                i % 3 == 2 ? own.part : f.part));
            QVERIFY2(k.state == 1, k.mess.c_str());
        }

        const auto transfers = [&](const std::string& type, qint64 depot, qint64 commodity,
                                   const std::string& code, const std::string& from,
                                   const std::string& to) {
            return Json{{"CmmdtID", commodity}, {"sDate", from},
                        {"eDate", to},          {"SR_Code", code},
                        {"DeptType", type},     {"SR_DeptID", depot ? std::to_string(depot) : ""},
                        {"tblType", "10007"}};
        };
        const auto costs = [&](qint64 commodity, qint64 depot, const std::string& from,
                               const std::string& categories = "") {
            return Json{{"CmmdtID", commodity ? std::to_string(commodity) : ""},
                        {"sDate", from},
                        {"eDate", ""},
                        {"CmmType", categories},
                        {"DepotID", depot ? std::to_string(depot) : ""}};
        };
        // Nine queries for each of three callers give 27 replies. They start at 2027-01-01 or
        // later, which keeps the documents of the other tests out.
        const std::vector<std::tuple<std::string, std::string, Json>> queries = {
            {"transfers", "Storage_model/readSRDataSE_DB",
             transfers("", 0, 0, "", "2027-01-01", "")},
            {"transfer dates", "Storage_model/readSRDataSE_DB",
             transfers("", 0, 0, "", "2027-01-03", "2027-01-04")},
            {"transfer commodity", "Storage_model/readSRDataSE_DB",
             transfers("", 0, a, "", "2027-01-01", "")},
            {"transfer source", "Storage_model/readSRDataSE_DB",
             transfers("SRE_CDeptcd", shop, 0, "", "2027-01-01", "")},
            {"transfer target", "Storage_model/readSRDataSE_DB",
             transfers("SRE_CDeptcdTo", shop, 0, "", "2027-01-01", "")},
            {"transfer code", "Storage_model/readSRDataSE_DB",
             transfers("", 0, 0, codes[3].substr(codes[3].size() - 3), "2027-01-01", "")},
            {"costs", "Storage_model/CostAdjustmentData", costs(0, 0, "2027-01-01")},
            {"cost commodity and warehouse", "Storage_model/CostAdjustmentData",
             costs(a, shop, "2027-01-01")},
            {"cost categories", "Storage_model/CostAdjustmentData",
             costs(0, 0, "2027-01-01", "\"留值类\",\"无此类\"")},
        };
        // Keyed by caller and query, so that a mismatch names both and two runs can be compared
        // entry by entry.
        const auto lists = [&] {
            std::map<std::string, QByteArray> out;
            for (const auto& [caller, part] : callers)
                for (const auto& [name, op, q] : queries)
                    out[caller + " / " + name] = f.service.call(op, wire::DumpCompact(q), part);
            return out;
        };
        // The connection lasts for one call only, so the change is in the file before the next
        // list is asked for and nothing stays open while the service is stopped and started.
        const auto exec = [&](const std::string& sql) {
            store::Db db(f.dbPath);
            db.exec(sql);
        };
        // Gives -1 when there is no row, so that a failed read cannot pass for a count of 0.
        const auto count = [&](const std::string& sql) -> long long {
            store::Db db(f.dbPath);
            store::Stmt q(db, sql);
            return q.step() ? q.integer(0) : -1;
        };
        // Besides equal bytes it demands state 1, otherwise two identical error replies would
        // count as a match. It returns the first difference with both bodies, or an empty text.
        const auto compare = [](const std::map<std::string, QByteArray>& got,
                                const std::map<std::string, QByteArray>& want) {
            for (const auto& [name, body] : want)
                if (got.at(name) != body || !body.contains("\"state\":1"))
                    return QString::fromStdString(name) + "\n" + got.at(name) + "\n" + body;
            return QString();
        };
        // The document's type is tested, not the entry's, so out-entries and in-entries are both
        // counted. Callers append further conditions to the WHERE.
        const std::string transferLines =
            "SELECT COUNT(*) FROM ledger_line l JOIN ledger_doc d ON d.account_id = l.account_id "
            "AND d.doc_id = l.doc_id WHERE d.recode = 10007";

        // The save keeps every transfer line's values; the rest of the heads' notes too.
        QCOMPARE(count(transferLines + " AND (l.list_qty IS NULL OR l.list_unit IS NULL OR "
                                       "l.list_note IS NULL OR l.list_to IS NULL)"),
                 0LL);
        QVERIFY(count("SELECT COUNT(*) FROM ledger_doc WHERE recode IN (10007, 10010) AND "
                      "cash_note IS NOT NULL") > 8);
        // Has to come before the first call of lists(): the category query would find nothing
        // otherwise, and every later comparison is made against that first result.
        exec("UPDATE cmmdt SET c_Type = '留值类' WHERE c_ID = " + std::to_string(a));
        const auto kept = lists();
        // Counts rows by their document id key, which is enough to see that a filter or a caller's
        // limits really narrow the list.
        const auto shown = [&](const std::string& name) {
            return kept.at(name).count("\"SR_ID\"");
        };
        QVERIFY(shown("main / cost categories") > 0 &&
                shown("main / cost categories") < shown("main / costs"));
        // The loop saved 13 transfer lines and the list has one row for each.
        QVERIFY(kept.at("main / transfers").count("\"SR_ID\"") >= 12);
        QVERIFY(kept.at("main / transfer code").count("\"SR_ID\"") >= 1);
        QVERIFY(kept.at("own only / transfers").count("\"SR_ID\"") <
                kept.at("main / transfers").count("\"SR_ID\""));
        QVERIFY(kept.at("main warehouse / transfers").count("\"SR_ID\"") <
                kept.at("main / transfers").count("\"SR_ID\""));

        // Some values missing, on out- and in-entries alike, and some heads' notes.
        exec("UPDATE ledger_line SET list_qty = NULL WHERE line_id % 4 = 0");
        exec("UPDATE ledger_line SET list_unit = NULL WHERE line_id % 4 = 1");
        exec("UPDATE ledger_line SET list_note = NULL WHERE line_id % 4 = 2");
        exec("UPDATE ledger_line SET list_to = NULL WHERE line_id % 4 = 3");
        exec("UPDATE ledger_doc SET cash_note = NULL WHERE doc_id % 2 = 0");
        QCOMPARE(compare(lists(), kept), QString());
        // Texts written again outside a save lose the lines' values: read from the texts.
        exec("UPDATE ledger_line SET body = body");
        exec("UPDATE ledger_doc SET cash_note = NULL");
        QCOMPARE(count(transferLines + " AND l.list_qty IS NOT NULL"), 0LL);
        QCOMPARE(compare(lists(), kept), QString());

        // Texts another writer stored, each on a line of its own: what the list shows of them
        // now is what it must show once an older store's values are filled.
        const std::string written[] = {
            "json_set(body, '$.SRE_Qty', 2.0)",
            "json_set(body, '$.SRE_Qty', '2')",
            "json_set(body, '$.SRE_Qty', json('0.30000000000000004'))",
            "json_set(body, '$.SRE_Qty', -3)",
            "json_set(body, '$.SRE_ReCode', 10007)",
            "json_set(body, '$.SRE_ReCode', ' 10007')",
            "json_set(body, '$.SRE_CDeptcdTo', '" + std::to_string(third) + "')",
            "replace(body, '\"SRE_Node\"', '\"\\u0053RE_Node\"')",
            "json_set(body, '$.SRE_Node', 5)",
            "replace(body, '{', '{\"SRE_Qty\":9,')",
            "json_remove(body, '$.SRE_CmUnt')",
        };
        // The ids are collected before anything is rewritten, because some of the new texts change
        // SRE_ReCode, which this query selects by. Newest first puts the changes on this test's
        // own transfers, which the queries cover.
        std::vector<qint64> outs;
        {
            store::Db db(f.dbPath);
            store::Stmt q(db, "SELECT l.line_id FROM ledger_line l JOIN ledger_doc d ON "
                              "d.account_id = l.account_id AND d.doc_id = l.doc_id WHERE "
                              "d.recode = 10007 AND json_extract(l.body, '$.SRE_ReCode') = "
                              "'10007' ORDER BY l.line_id DESC");
            while (q.step())
                outs.push_back(q.integer(0));
        }
        // Eleven texts need eleven lines, and at least one out-entry has to remain as the save
        // wrote it.
        QVERIFY(outs.size() > std::size(written));
        for (std::size_t i = 0; i < std::size(written); ++i)
            exec("UPDATE ledger_line SET body = " + written[i] +
                 " WHERE line_id = " + std::to_string(outs[i]));
        // Gives half of the in-entries their type as a number instead of a text, so that both
        // forms occur on this side as well.
        exec("UPDATE ledger_line SET body = json_set(body, '$.SRE_ReCode', 10016) WHERE "
             "json_extract(body, '$.SRE_ReCode') = '10016' AND line_id % 2 = 0");
        // The new baseline: the texts now differ, so the lists after the upgrade are compared with
        // this one and no longer with kept.
        const auto rewritten = lists();
        QVERIFY(rewritten.at("main / transfers") != kept.at("main / transfers"));

        // A store from before the kept values: opened, it gets them where SQL reads the text as
        // the list does (whole quantities; fractions stay with the text).
        f.service.stop();
        // The order matters. SQLite does not drop a column that an index still uses, so
        // ledger_line_doc goes first and is built again without list_to before the column is
        // removed. The version is set back last, so that the next start finds an older store and
        // upgrades it.
        for (const char* sql :
             {"DROP INDEX ledger_doc_transfers", "DROP INDEX ledger_doc_cost_adjustments",
              "DROP INDEX ledger_line_doc",
              "CREATE INDEX ledger_line_doc ON ledger_line (account_id, doc_id, seq, "
              "commodity_id, depot_id, qty, amount, line_id, list_qty, list_unit, list_note)",
              "ALTER TABLE ledger_line DROP COLUMN list_to",
              "UPDATE schema_versions SET version = 2 WHERE module = 'ledger_transfer'"})
            exec(sql);
        QVERIFY2(f.service.start(), qPrintable(f.service.error()));
        // A list_to of 0 is a filled value and differs from NULL, so lines with a target and lines
        // without one are counted separately.
        QVERIFY(count(transferLines + " AND l.list_qty IS NOT NULL AND l.list_unit IS NOT NULL "
                                      "AND l.list_note IS NOT NULL AND l.list_to > 0") > 4);
        QVERIFY(count(transferLines + " AND l.list_to = 0 AND l.list_qty IS NOT NULL") > 4);
        // Some lines must still be without values, fractions such as 1.5 among them, so the
        // comparison below covers both ways of reading in one reply.
        QVERIFY(count(transferLines + " AND l.list_qty IS NULL") > 0);
        QCOMPARE(compare(lists(), rewritten), QString());
    }

    // +5.00 on 10 worth 20.00; re-saved as 3.00; a later issue of 5 goes at 2.30 each; the
    // summary shows the adjustment; un-audit and delete.
    void costAdjustmentChangesValueNotQuantity() {
        const qint64 c = f.commodity("调价商品");
        QVERIFY(f.stock(10002, "2026-09-01", {{c, main_, 10, 20}}));
        const Reply a = f.saveCost(LedgerFixture::costPayload(0, "2026-09-02", {{c, main_, 5}}));
        QVERIFY2(a.state == 1, a.mess.c_str());
        const qint64 id = Id(a);
        // The adjustment adds 5.00 to the value and leaves the quantity alone: 10 worth 25.00.
        QCOMPARE(f.stockOf(c, main_), St(10, 25));
        QCOMPARE(ReplyCell(a.val, "SR_Amount"), QString("5"));
        // Needed for the re-save: with this id the 3.00 replaces the stored 5.00 and is not added
        // to it.
        const qint64 line = a.val["SubData"][0].value("SRE_ID", 0LL);

        // Re-saved as 3.00 with a second line marked deleted: the stored 5.00 goes back, the
        // total leaves the deleted line out.
        const Reply b = f.saveCost(LedgerFixture::costPayload(
            id, "2026-09-02", {{c, main_, 3, "", line}, {c, main_, 100, "", 0, true}}, true));
        QVERIFY2(b.state == 1, b.mess.c_str());
        QCOMPARE(f.stockOf(c, main_), St(10, 23));
        QCOMPARE(ReplyCell(b.val, "SR_Amount"), QString("3"));
        QCOMPARE(b.val["SubData"].size(), size_t(1));

        const qint64 out = f.stock(10005, "2026-09-03", {{c, main_, 5, 0}});
        QVERIFY(out);
        // Half of 10 worth 23.00 is 11.50, given here in hundredths.
        QCOMPARE(f.lineCost(out), 1150LL);
        QCOMPARE(QString::fromStdString(recomputed()), QString());

        const Reply sum = f.call("Storage_model/getstoragereportE",
                                 wire::DumpCompact(Json{{"QryType", "ReceiveAndDispatchSum"},
                                                        {"sDate", "2026-09-01"},
                                                        {"eDate", "2026-09-30"},
                                                        {"CmmdtID", std::to_string(c)}}));
        QCOMPARE(sum.state, 1);
        // 23.00 less the 11.50 that went out leaves 11.50 in stock. The adjustment has a column of
        // its own and does not count as a receipt.
        QCOMPARE(RowsMismatch(sum.val, {"成本调整=3;出库数量=5;结存金额=11.5"}), QString());

        const Reply list = f.call("Storage_model/CostAdjustmentData",
                                  wire::DumpCompact(Json{{"CmmdtID", std::to_string(c)},
                                                         {"sDate", "2026-09-01"},
                                                         {"eDate", ""},
                                                         {"CmmType", ""},
                                                         {"DepotID", ""}}));
        QCOMPARE(RowsMismatch(list.val, {"SR_Amount=3;SR_Auditing=1;SR_DeptNm=,主仓库,"}),
                 QString());

        // Audited: locked; un-audited, then deleted, the issue costs 2.00 each again.
        QCOMPARE(f.call("Storage_model/DelCostAdjustment", std::to_string(id)).state, 0);
        const Reply un = f.call("Storage_model/UnCostAdjustment", std::to_string(id));
        QVERIFY2(un.state == 1, un.mess.c_str());
        QCOMPARE(un.val.value("SR_Auditing", -1), 0);
        const Reply del = f.call("Storage_model/DelCostAdjustment", std::to_string(id));
        QVERIFY2(del.state == 1, del.mess.c_str());
        // The issue is dated after the adjustment, so removing the latter recosts it: 5 x 2.00 =
        // 10.00, and 5 worth 10.00 stay.
        QCOMPARE(f.lineCost(out), 1000LL);
        QCOMPARE(f.stockOf(c, main_), St(5, 10));
        QCOMPARE(QString::fromStdString(recomputed()), QString());
    }

    void costAdjustmentOfSerialsAndBatches() {
        const qint64 phone = f.commodity("调价手机", 1, 0);
        QVERIFY(f.stock(10002, "2026-09-01", {{phone, main_, 1, 100, "SN-X"}}));
        struct Case {
            LedgerFixture::CLine line;
            bool ok;
        };
        // Only the first case is valid, and it shows that an adjustment may be negative. The
        // others fail on an unpicked serial, an empty one, a serial that is not in that warehouse,
        // and a list in which just one of two serials is held.
        for (const Case& k :
             {Case{{phone, main_, -10, "SN-X"}, true}, Case{{phone, main_, 5, "请选择"}, false},
              Case{{phone, main_, 5, ""}, false}, Case{{phone, shop, 5, "SN-X"}, false},
              Case{{phone, main_, 5, "SN-X,SN-Y"}, false}}) {
            const Reply r = f.saveCost(LedgerFixture::costPayload(0, "2026-09-02", {k.line}));
            QVERIFY2((r.state == 1) == k.ok, (k.line.codes + ": " + r.mess).c_str());
        }
        // 100.00 - 10.00, so none of the four refused adjustments has touched the value.
        QCOMPARE(f.stockOf(phone, main_), St(1, 90));
    }

    // Two tills move the same serial, or the last units, at the same moment: one is refused and
    // the stock is exactly what the other booked.
    void twoTillsMoveTheSameGoodsAtOnce_data() {
        // Qt Test runs the slot of the same name once for each row here.
        QTest::addColumn<bool>("serial");
        QTest::newRow("the same serial") << true;
        QTest::newRow("the last units") << false;
    }
    void twoTillsMoveTheSameGoodsAtOnce() {
        QFETCH(bool, serial);
        // Static, so each data row gets a new name and with it a commodity whose stock is exactly
        // what one transfer takes.
        static int n = 0;
        const std::string name = "抢调" + std::to_string(++n);
        const qint64 c = serial ? f.commodity(name, 1, 0) : f.commodity(name);
        QVERIFY(f.stock(10002, "2026-10-01",
                        {{c, main_, serial ? 1.0 : 3.0, 30, serial ? "SN-Q" : ""}}));
        // Each line asks for everything there is, 1 serial or 3 units, so both cannot succeed. The
        // targets differ so that the stock shows which of them won.
        const LedgerFixture::TLine l{c, main_, shop, serial ? 1.0 : 3.0, serial ? "SN-Q" : ""};
        const LedgerFixture::TLine l2{c, main_, third, serial ? 1.0 : 3.0, serial ? "SN-Q" : ""};
        const Till one(f.service.baseUrl(), f.part), two(f.service.baseUrl(), f.part);
        // Each thread writes only its own result, and the test reads them after wait() has
        // returned, so no lock is needed.
        Posted a, b;
        std::unique_ptr<QThread> ta(QThread::create([&] {
            // Created inside the thread because a QNetworkAccessManager has to be used in the
            // thread it belongs to.
            QNetworkAccessManager nam;
            a = one.save(nam, LedgerFixture::transferPayload(0, "2026-10-02", {l}));
        }));
        std::unique_ptr<QThread> tb(QThread::create([&] {
            QNetworkAccessManager nam;
            b = two.save(nam, LedgerFixture::transferPayload(0, "2026-10-02", {l2}));
        }));
        ta->start();
        tb->start();
        // The limit of one minute turns a deadlock between the two saves into a failed test
        // instead of a hanging one.
        QVERIFY(ta->wait(60000));
        QVERIFY(tb->wait(60000));
        // Exactly one may succeed: two successes would have moved the goods twice, two refusals
        // would have left them where they were.
        QVERIFY2(a.ok != b.ok, (a.mess + " / " + b.mess).c_str());
        const qint64 winner = a.ok ? shop : third, loser = a.ok ? third : shop;
        QCOMPARE(f.stockOf(c, main_), St(0, 0));
        // The whole 30.00 moves along with the goods, whichever till wins, and the refused
        // transfer leaves nothing in its target.
        QCOMPARE(f.stockOf(c, winner), St(serial ? 1 : 3, 30));
        QCOMPARE(f.stockOf(c, loser), St(0, 0));
        if (serial)
            QCOMPARE(serialQty(c, winner, store::SerialKind::Imei, "SN-Q"), kS);
        QCOMPARE(QString::fromStdString(recomputed()), QString());
    }
};

QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
