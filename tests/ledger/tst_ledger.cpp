// The document ledger through the service's operations: stock, moving average cost, edits,
// deletes, serial numbers, audit locks, concurrent saves, numbering and order links.
#include "LedgerFixture.h"

#include "auth/Passwords.h"
#include "store/Accounts.h"
#include "store/OperationLog.h"
#include "store/PriceStore.h"
#include "store/Schema.h"
#include "store/ledger/Ledger.h"
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <functional>
#include <map>
#include <set>

namespace {

// Quantities and amounts read from the store are compared as integers in this scale, so 5 pieces
// for 30.00 read as 50000 and 300000. Line costs from f.lineCost are the exception: they come in
// cents, so 25.00 is 2500 there.
constexpr long long kS = 10000; // scale of stored quantities and amounts

} // namespace

// Drives a running service through one shared fixture: the test functions run in the order they
// are declared, against one database and one account, and what one test saves stays there for the
// next. A test keeps apart from the others by making its own commodity, and the list tests that
// count rows use dates far in the future. Partners and the cash account are shared, so a check of
// an absolute balance depends on what ran earlier; the tests further down compare with a value
// read beforehand or create new partners.
class TestLedger : public QObject {
    Q_OBJECT
    LedgerFixture f;
    // Ids the service's store gave to the shared warehouses and partners; they stay 0 until
    // initTestCase has filled them.
    qint64 depotA = 0, depotB = 0, supplier = 0, customer = 0;

private slots:
    // Qt Test calls this before the first test function. A failed check here keeps the test
    // functions from running at all, so a service that does not start is reported once with its
    // own error text.
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depotA = f.depot("主仓");
        depotB = f.depot("分仓");
        supplier = f.partner("供应商甲");
        customer = f.partner("客户乙");
    }

    // Receipts (R qty:amount) and issues (I qty) in one warehouse; the last issue's cost and the
    // remaining stock to the cent.
    void movingAverage_data() {
        // The expected numbers are written in plain units: the cost and the value in money, the
        // quantity in pieces. movingAverage scales them itself, the cost by 100 and the other two
        // by kS.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("lastIssueCost");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("value");
        // 10 for 50 and 10 for 70 make 20 for 120, an average of 6.00. The issue of 15 costs 90.00
        // and leaves 5 for 30.00.
        QTest::newRow("two costs, average 6.00") << "R10:50,R10:70,I15" << 90.0 << 5.0 << 30.0;
        // 3 for 10.00: the first issue costs 3.33 and leaves 2 for 6.67. The second is 6.67 / 2 =
        // 3.335, which rounds up to 3.34 and leaves 3.33.
        QTest::newRow("thirds round half away") << "R3:10,I1,I1" << 3.34 << 1.0 << 3.33;
        // After 3.33 and 3.34 the third issue empties the stock, so it costs whatever value is
        // left, 3.33. That way no stray cent remains on a quantity of zero.
        QTest::newRow("the last unit takes the rest") << "R3:10,I1,I1,I1" << 3.33 << 0.0 << 0.0;
        // The receipt's unit cost (6.00) for the 4 that stay.
        QTest::newRow("issue below zero, then receipt") << "R2:10,I4,R6:36" << 20.0 << 4.0 << 24.0;
        // 10.00 / 2.5 is 4.00 per unit, so half a unit costs 2.00 and 2 units stay at 8.00.
        QTest::newRow("fractional quantities") << "R2.5:10,I0.5" << 2.0 << 2.0 << 8.0;
        // 1 x 1.52 / 1.01 = 1.50495: rounded once, not through 1.5050.
        QTest::newRow("issue cost rounded once") << "R1.01:1.52,I1" << 1.50 << 0.01 << 0.02;
        // The issue of 1 costs 1.50 and leaves 0.01 for 0.02. Issuing that 0.01 must carry off the
        // full 0.02, so both quantity and value end at zero.
        QTest::newRow("the last fraction takes the rest")
            << "R1.01:1.52,I1,I0.01" << 0.02 << 0.0 << 0.0;
        // Into empty stock at the last average while there was stock (5.00), not at 0.
        QTest::newRow("issue into empty stock") << "R10:50,I10,I300" << 1500.0 << -300.0 << -1500.0;
        // Issuing 30 from empty stock uses the last average of 5.00, so it costs 150.00 and leaves
        // -30 at -150.00. The receipt of 40 for 80 costs 2.00 each; once it has lifted the stock
        // above zero, the 10 that remain are valued at that price, 20.00, and not at -150 + 80.
        QTest::newRow("receipt into negative stock")
            << "R10:50,I10,I30,R40:80" << 150.0 << 10.0 << 20.0;
    }
    void movingAverage() {
        QFETCH(QString, steps);
        QFETCH(double, lastIssueCost);
        QFETCH(double, qty);
        QFETCH(double, value);
        // The commodity is named after the steps, which differ from row to row, so the rows do not
        // share stock.
        const qint64 c = f.commodity(("均价" + steps).toStdString());
        qint64 lastIssue = 0;
        int day = 1;
        for (const QString& s : steps.split(',')) {
            // Each step gets a day of its own, 2026-03-01, 2026-03-02 and so on, so the order by
            // date is the order of the steps. The month limits a row to 31 steps.
            const QString date = QString("2026-03-%1").arg(day++, 2, 10, QChar('0'));
            std::string mess;
            if (s.startsWith('R')) {
                // The number after the colon is the amount of the whole line, not a unit price:
                // R10:50 is 10 pieces for 50.00 together.
                const QStringList p = s.mid(1).split(':');
                QVERIFY2(f.stock(10002, date.toStdString(),
                                 {{c, depotA, p[0].toDouble(), p[1].toDouble()}}, &mess),
                         mess.c_str());
            } else {
                // An issue is sent with amount 0, so the cost checked below can only come from the
                // service's own average. f.stock gives back the id of the document, or 0 when the
                // save was refused.
                lastIssue = f.stock(10005, date.toStdString(),
                                    {{c, depotA, s.mid(1).toDouble(), 0}}, &mess);
                QVERIFY2(lastIssue, mess.c_str());
            }
        }
        // Rounding is needed because a value such as 3.34 has no exact double; a plain cast of the
        // product could fall one cent short.
        QCOMPARE(f.lineCost(lastIssue), std::llround(lastIssueCost * 100));
        const auto st = f.stockOf(c, depotA);
        QCOMPARE(st.first, std::llround(qty * kS));
        QCOMPARE(st.second, std::llround(value * kS));
    }

    // Saves the documents out of date order: the issue is already booked when a receipt with an
    // earlier date arrives. The average has to follow the document dates and not the order of
    // saving, so the stored cost of the issue must change without the issue being saved again.
    void backDatedReceiptRecomputesLaterIssues() {
        const qint64 c = f.commodity("补录");
        QVERIFY(f.stock(10002, "2026-04-10", {{c, depotA, 10, 50}}));
        const qint64 issue = f.stock(10005, "2026-04-20", {{c, depotA, 5, 0}});
        QVERIFY(issue);
        // Only the first receipt counts so far: 5 x 50 / 10 = 25.00, held as 2500 cents.
        QCOMPARE(f.lineCost(issue), 2500LL);
        // A receipt dated before the issue changes the average the issue left at.
        QVERIFY(f.stock(10002, "2026-04-15", {{c, depotA, 10, 70}}));
        QCOMPARE(f.lineCost(issue), 3000LL); // 5 x (50 + 70) / 20
        const auto st = f.stockOf(c, depotA);
        // 10 + 10 - 5 pieces remain, worth 120 - 30 = 90.00, so the stock value has followed the
        // new issue cost as well.
        QCOMPARE(st.first, 15 * kS);
        QCOMPARE(st.second, 90 * kS);
    }

    // Re-saving the first receipt unchanged recomputes from it: the costs stay what a
    // recomputation from the first document gives.
    void costsDoNotDependOnWhereARecomputationStarts() {
        const qint64 c = f.commodity("重算");
        std::string mess;
        // The odd price makes a difference visible: one unit at 99.99, multiplied by 300 further
        // down, would show a rounding error in the average three hundred times over.
        const qint64 first = f.stock(10002, "2026-04-01", {{c, depotA, 1, 99.99}}, &mess);
        QVERIFY2(first, mess.c_str());
        // Takes the only unit, so the stock is empty and the next issue has no current average to
        // use, just the last one from while there was stock.
        QVERIFY(f.stock(10005, "2026-04-02", {{c, depotA, 1, 0}}));
        const qint64 sale = f.stock(10005, "2026-04-03", {{c, depotA, 300, 0}});
        QVERIFY(sale);
        // 300 x 99.99 = 29997.00, in cents.
        QCOMPARE(f.lineCost(sale), 2999700LL);
        // The stored key of the line goes back with the edit, so that the service treats it as the
        // same line and not as a new one in its place.
        const qint64 line = f.readStock(first).val["SubData"][0].value("SRE_ID", 0LL);
        // The last argument is the id of the document to overwrite; left at its default, the call
        // saves a new document, as in the first save above.
        QVERIFY(f.stock(10002, "2026-04-01", {{c, depotA, 1, 99.99, "", "", line}}, &mess, first));
        QCOMPARE(f.lineCost(sale), 2999700LL);
        // An empty text means that the stored costs and stock agree with a recomputation from the
        // first document. It is compared as a QString so that a failure prints the difference
        // found.
        QCOMPARE(QString::fromStdString(f.differenceFromFullRecomputation()), QString());
    }

    // Edits one receipt twice and checks both warehouses after it: an edit has to take back what
    // the stored lines booked before it books the new ones, or the old quantity would remain
    // beside the new.
    void editMovesExactlyTheDifference() {
        const qint64 c = f.commodity("修改");
        const qint64 id = f.stock(10002, "2026-05-01", {{c, depotA, 10, 50}});
        QVERIFY(id);
        const Reply stored = f.readStock(id);
        const qint64 line = stored.val["SubData"][0].value("SRE_ID", 0LL);
        // A key of 0 would mean a line without identity, and the edit below would then test adding
        // a line instead of changing one.
        QVERIFY(line > 0);
        std::string mess;
        // The same line, more and dearer, moved to another warehouse; stale Old_ values sent.
        QVERIFY2(f.stock(10002, "2026-05-01", {{c, depotB, 12, 72, "", "", line}}, &mess, id),
                 mess.c_str());
        // The 10 pieces and the 50.00 have both left the first warehouse, value included; the
        // second holds just the edited figures, 12 for 72.00, and not the difference of 2 for
        // 22.00.
        QCOMPARE(f.stockOf(c, depotA), std::make_pair(0LL, 0LL));
        QCOMPARE(f.stockOf(c, depotB), std::make_pair(12 * kS, 72 * kS));
        // A line left out of the save is removed.
        const qint64 c2 = f.commodity("修改二");
        // This save names only the new commodity, without a line key. The document is replaced as
        // a whole, so the line of the first commodity and its 12 pieces have to go.
        QVERIFY(f.stock(10002, "2026-05-01", {{c2, depotB, 3, 9}}, &mess, id));
        QCOMPARE(f.stockOf(c, depotB), std::make_pair(0LL, 0LL));
        QCOMPARE(f.stockOf(c2, depotB), std::make_pair(3 * kS, 9 * kS));
    }

    // An edit keeps a stored line's key once: a second copy of it and the new lines get keys of
    // their own, and the next document's lines take none of them.
    void lineKeysStayUnique() {
        // Two commodities are used so that the new line without a key can be told from the copied
        // one when the stock is added up at the end.
        const qint64 c = f.commodity("行号");
        const qint64 c2 = f.commodity("行号二");
        const qint64 id = f.stock(10002, "2026-05-02", {{c, depotA, 1, 5}});
        QVERIFY(id);
        const qint64 line = f.readStock(id).val["SubData"][0].value("SRE_ID", 0LL);
        QVERIFY(line > 0);
        std::string mess;
        // Three lines for a document that held one: the first keeps the stored key, the second
        // sends the same key again and the third sends none. The save must succeed and hand out
        // two new keys, not refuse the duplicate.
        QVERIFY2(f.stock(10002, "2026-05-02",
                         {{c, depotA, 5, 25, "", "", line},
                          {c, depotA, 2, 10, "", "", line},
                          {c2, depotA, 3, 9}},
                         &mess, id),
                 mess.c_str());
        // Saved after the edit, because a key counter that the edit did not move forward would
        // show up here as a key given out twice.
        const qint64 next = f.stock(10002, "2026-05-03", {{c, depotA, 1, 5}, {c2, depotA, 1, 3}});
        QVERIFY(next);
        std::set<qint64> keys;
        for (const qint64 doc : {id, next}) {
            // The reply is held in a variable for the whole loop: looping directly over a part of
            // a temporary reply would read it after it was destroyed, since the range of a for
            // loop keeps only the last reference alive.
            const Reply stored = f.readStock(doc);
            for (const Json& row : stored.val["SubData"])
                keys.insert(row.value("SRE_ID", 0LL));
        }
        // 3 lines in the edited document and 2 in the next one. A key used twice would collapse in
        // the set and give fewer than 5.
        QCOMPARE(keys.size(), size_t(5));
        // 0 is what the lookup above yields for a row that has no key, so one missing key would
        // still count as a distinct value without this check.
        QVERIFY(!keys.count(0));
        // The first of the two lines that sent the stored key is the one that keeps it.
        QCOMPARE(f.readStock(id).val["SubData"][0].value("SRE_ID", 0LL), line);
        // 5 + 2 from the edited document and 1 from the next. The first save's single piece is
        // gone, and neither copy of the line has replaced the other. For the second commodity it
        // is 3 + 1.
        QCOMPARE(f.stockOf(c, depotA).first, 8 * kS);
        QCOMPARE(f.stockOf(c2, depotA).first, 4 * kS);
    }

    // Deletes an issue and expects both the quantity and its cost to come back to the warehouse.
    void deleteRestoresStock() {
        const qint64 c = f.commodity("删除");
        QVERIFY(f.stock(10002, "2026-06-01", {{c, depotA, 10, 100}}));
        const qint64 issue = f.stock(10005, "2026-06-02", {{c, depotA, 4, 0}});
        QVERIFY(issue);
        QCOMPARE(f.stockOf(c, depotA), std::make_pair(6 * kS, 60 * kS));
        // The second argument of f.undo chooses the operation: true deletes the document, false
        // takes back its audit.
        const Reply r = f.undo(issue, true);
        QVERIFY2(r.state == 1, r.mess.c_str());
        // The 4 pieces return with the 40.00 they left at, so the receipt's 10 for 100.00 stands
        // again.
        QCOMPARE(f.stockOf(c, depotA), std::make_pair(10 * kS, 100 * kS));
        // Reading a deleted document yields a null value and not an empty document, which is what
        // callers have to test for.
        QCOMPARE(f.readStock(issue).val.is_null(), true);
    }

    void serialLeavesOnlyAWarehouseThatHoldsIt() {
        // The 1 makes this a commodity tracked by serial number; each of its lines then has to
        // name as many serials, separated by commas, as it has pieces.
        const qint64 c = f.commodity("手机", 1);
        std::string mess;
        const qint64 in = f.stock(10002, "2026-07-01", {{c, depotA, 3, 300, "S1,S2,S3"}}, &mess);
        QVERIFY2(in, mess.c_str());
        // S2 is already in stock, so it cannot be received a second time, not even into another
        // warehouse.
        QVERIFY(!f.stock(10002, "2026-07-01", {{c, depotB, 1, 100, "S2"}}, &mess));
        QVERIFY2(f.stock(10005, "2026-07-02", {{c, depotA, 1, 150, "S1"}}, &mess), mess.c_str());
        // The same issue again: S1 has left with the line before, so no warehouse holds it now.
        QVERIFY(!f.stock(10005, "2026-07-02", {{c, depotA, 1, 150, "S1"}}, &mess));
        // The message has to name the serial, so that a user with a long list knows which one was
        // refused.
        QVERIFY(QString::fromStdString(mess).contains("S1"));
        // S2 exists but lies in the first warehouse, and an issue has to come from where the
        // serial is. The next check covers a serial that was never received at all.
        QVERIFY(!f.stock(10005, "2026-07-02", {{c, depotB, 1, 150, "S2"}}, &mess));
        QVERIFY(!f.stock(10005, "2026-07-02", {{c, depotA, 1, 150, "S9"}}, &mess));
        // Serial count and quantity disagree.
        QVERIFY(!f.stock(10005, "2026-07-02", {{c, depotA, 2, 150, "S2"}}, &mess));
        // The pickers list what is left in the warehouse.
        const Reply left = f.call("Storage_model/getIMEICommdtList",
                                  wire::DumpCompact(Json{{"CID", std::to_string(c)},
                                                         {"DID", std::to_string(depotA)},
                                                         {"isIMEI", "1"}}));
        QVERIFY(left.val.is_array());
        QStringList codes;
        for (const Json& row : left.val)
            codes << QString::fromStdString(row.value("IIS_IMEI", std::string()));
        // The order of the reply is not part of what is tested, so the codes are sorted before
        // they are compared.
        codes.sort();
        QCOMPARE(codes, QStringList({"S2", "S3"}));
        // The receipt can no longer be taken back: S1 has left.
        QCOMPARE(f.undo(in, true).state, 0);
        // 3 received less the one valid issue: none of the refused saves and neither the refused
        // delete may have moved stock.
        QCOMPARE(f.stockOf(c, depotA).first, 2 * kS);
        // A batch leaves by batch, as far as it holds.
        const qint64 b = f.commodity("牛奶", 0, 1);
        QVERIFY2(f.stock(10002, "2026-07-01", {{b, depotA, 5, 50, "P1", "2026-06-01"}}, &mess),
                 mess.c_str());
        // 6 from a batch that holds 5 is refused, while the next line takes exactly 5 and empties
        // it. The two together pin the limit: up to and including what the batch holds.
        QVERIFY(!f.stock(10005, "2026-07-03", {{b, depotA, 6, 0, "P1", "2026-06-01"}}, &mess));
        QVERIFY(f.stock(10005, "2026-07-03", {{b, depotA, 5, 0, "P1", "2026-06-01"}}, &mess));
    }

    void auditedDocumentRefusesEditAndDelete() {
        const qint64 c = f.commodity("审核");
        // The null pointer means that no message is wanted, 0 that the document is new, and the
        // final true audits it in the same save.
        const qint64 id = f.stock(10002, "2026-08-01", {{c, depotA, 2, 20}}, nullptr, 0, true);
        QVERIFY(id);
        QCOMPARE(f.readStock(id).val.value("SR_Auditing", -1), 1);
        std::string mess;
        // The edit and the delete below are both refused while the audit stands, and the stock
        // check after them shows that nothing was booked half way.
        QVERIFY(!f.stock(10002, "2026-08-01", {{c, depotA, 5, 50}}, &mess, id));
        QCOMPARE(f.undo(id, true).state, 0);
        QCOMPARE(f.stockOf(c, depotA).first, 2 * kS);
        // With false the call only lifts the audit; the document and its stock stay, and the reply
        // carries the document with its new state.
        const Reply un = f.undo(id, false);
        QCOMPARE(un.state, 1);
        QCOMPARE(un.val.value("SR_Auditing", -1), 0);
        QVERIFY2(f.stock(10002, "2026-08-01", {{c, depotA, 5, 50}}, &mess, id), mess.c_str());
        // The edit replaces the 2 pieces with 5; it does not add them to make 7.
        QCOMPARE(f.stockOf(c, depotA).first, 5 * kS);
    }

    // Two clients issue and receive the same commodity at once, the receipts at different
    // prices; stock and every cost equal a full recomputation from the stored documents.
    void concurrentSavesStayExact() {
        const qint64 c = f.commodity("并发");
        // A large opening stock keeps the quantity above zero in whatever order the saves arrive:
        // the issues together take 112.
        QVERIFY(f.stock(10002, "2026-09-01", {{c, depotA, 1000, 5000}}));
        // Two managers stand for two clients, each with its own connections to the service. The
        // requests are posted without waiting for an answer, so that their saves overlap.
        QNetworkAccessManager nam1, nam2;
        std::vector<QNetworkReply*> replies;
        const int n = 24;
        for (int i = 0; i < n; ++i) {
            // Of the 24 requests, numbers 0, 3, 6 and so on up to 21 are receipts, which makes 8;
            // the other 16 are issues.
            const bool receipt = i % 3 == 0;
            // The receipt amounts vary with i, for example 40.00 for i = 0 and 61.90 for i = 3, so
            // the average moves and a cost taken from an outdated average would differ.
            const Json p = LedgerFixture::stockPayload(
                receipt ? 10002 : 10005, 0, "2026-09-02", 0,
                {{c, depotA, receipt ? 10.0 : 7.0, receipt ? 40.0 + 7.3 * (i % 5) : 0.0}});
            // The request is put together by hand here, in the same form the service expects of a
            // client: login part and request are encoded separately and sent as two form fields.
            const std::string u = wire::XorHexCodeUtf8(f.part, "731", true);
            const std::string d = wire::XorHexCodeUtf8(
                wire::BuildServiceRequest("Storage_model/saveUpAllData", wire::DumpCompact(p)),
                "731", true);
            QNetworkRequest req(
                QUrl(f.service.baseUrl() + "/index.php/ExeToPhpFunction/executeData"));
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            const QByteArray body =
                QByteArray::fromStdString(wire::EncodeForm({{"userdata", u}, {"data", d}}));
            replies.push_back((i % 2 ? nam1 : nam2).post(req, body));
        }
        // Waits with the event loop running, which the network replies need in order to finish,
        // and gives up after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(),
                                             [](QNetworkReply* r) { return r->isFinished(); }),
                                 30000);
        for (QNetworkReply* r : replies) {
            const Reply p = LedgerFixture::parse(r->readAll());
            // No save may be turned away because another one is running; a conflict has to be
            // settled inside the service and not passed to the client.
            QVERIFY2(p.state == 1, p.mess.c_str());
            r->deleteLater();
        }
        // 1000 + 8 x 10 - 16 x 7 = 968.
        QCOMPARE(f.stockOf(c, depotA).first, 968 * kS);
        // The costs depend on the order in which the service took the requests, which is not known
        // here. So no fixed numbers are expected, only agreement with a recomputation.
        QCOMPARE(QString::fromStdString(f.differenceFromFullRecomputation()), QString());
    }

    void numbering() {
        // Asks for the next free number of a series, named by a table, the field that holds the
        // number and a document type.
        auto peek = [&](const char* tbl, const char* fid, const char* idx) {
            return f.call(
                "public_model/getNewPBHR",
                wire::DumpCompact(Json{{"tblID", tbl}, {"FidName", fid}, {"OnIdx", idx}}));
        };
        const Reply first = peek("1016", "SR_Code", "10003");
        QCOMPARE(first.state, 1);
        const std::string code = first.val.get<std::string>();
        // Asking twice gives the same number: the number is taken only when a document is saved
        // with it.
        QCOMPARE(peek("1016", "SR_Code", "10003").val.get<std::string>(), code); // not reserved
        const qint64 c = f.commodity("编号");
        QVERIFY(f.stock(10002, "2026-10-01", {{c, depotA, 5, 5}}));
        // Empty number: assigned; the same number again: replaced by the next free one.
        const Reply a = f.saveStock(
            LedgerFixture::stockPayload(10003, 0, "2026-10-02", 0, {{c, depotA, 1, 1}}, false, ""));
        QCOMPARE(a.val.value("SR_Code", std::string()), code);
        // Sends the number the previous save has just taken. The save has to go through under a
        // different number, so that two clients who were shown the same proposal can both save.
        const Reply b = f.saveStock(LedgerFixture::stockPayload(10003, 0, "2026-10-02", 0,
                                                                {{c, depotA, 1, 1}}, false, code));
        QCOMPARE(b.state, 1);
        QVERIFY(b.val.value("SR_Code", std::string()) != code);
        // The proposal has moved past the replaced number too, not just past the one first
        // proposed.
        QCOMPARE(peek("1016", "SR_Code", "10003").val.get<std::string>() ==
                     b.val.value("SR_Code", std::string()),
                 false);
        // Requests outside the fixed set are refused.
        QCOMPARE(peek("1016", "SR_Code; DROP", "10003").state, 0);
        // An unknown table is refused, and so is the order table with a stock document type in the
        // next check. The same table and field are accepted with type 10001 in
        // returnOrderNumberedWithTheOrderSeries, so the three values are checked together.
        QCOMPARE(peek("9999", "SR_Code", "10003").state, 0);
        QCOMPARE(peek("1007", "o_code", "10002").state, 0);
    }

    // A purchase order received in two parts: received quantities, deposit, end state, payable.
    void orderReceivedInParts() {
        const qint64 c = f.commodity("订货");
        // 10 pieces at 8.00 make 80.00, with 30.00 paid in advance from the cash account. The
        // received quantity of 99 is sent on purpose, to show that the service does not take it
        // from the client.
        const Json order = {{"MainData",
                             {{"o_ID", 0},
                              {"o_code", ""},
                              {"o_recode", "10001"},
                              {"o_supp_cd", supplier},
                              {"o_supp_nm", "供应商甲"},
                              {"o_yd_date", "2026-11-01"},
                              {"o_disj", 0},
                              {"o_deposit", 30},
                              {"o_account", "1 现金"},
                              {"o_auditing", 0}}},
                            {"SubData", Json::array({{{"oe_CmmdtID", c},
                                                      {"oe_depotCd", depotA},
                                                      {"oe_SL", 10},
                                                      {"oe_BSL", 10},
                                                      {"oe_DJ", 8},
                                                      {"oe_JE", 80},
                                                      {"oe_ID", 0},
                                                      {"oe_ESl", 99}}})},
                            {"IsAuditing", false}};
        const Reply saved = f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(order));
        QVERIFY2(saved.state == 1, saved.mess.c_str());
        const qint64 oid = saved.val.value("o_ID", 0LL);
        const qint64 oline = saved.val["SubData"][0].value("oe_ID", 0LL);
        QCOMPARE(saved.val["SubData"][0].value("oe_ESl", -1.0), 0.0); // computed, not taken
        // FABalance is the part of the deposit not yet set off, here still all of it.
        QCOMPARE(saved.val.value("FABalance", -1.0), 30.0);
        // A deposit above the payable is refused.
        Json tooMuch = order;
        // One cent above the order's 80.00, the smallest amount that has to be refused.
        tooMuch["MainData"]["o_deposit"] = 80.01;
        QCOMPARE(f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(tooMuch)).state, 0);

        // Saves a new receipt at the order's price of 8.00. The line carries the key of the order
        // line and the document the id of the order; the first ties the received quantity to it,
        // the second the deposit. Nothing is paid in cash, hence the final 0.
        auto receive = [&](double qty, double deposit) {
            LedgerFixture::Line l{c, depotA, qty, qty * 8};
            l.orderLine = oline;
            return f.saveStock(LedgerFixture::stockPayload(10002, 0, "2026-11-02", supplier, {l},
                                                           false, "", oid, deposit, 0));
        };
        Reply r1 = receive(4, 20);
        QVERIFY2(r1.state == 1, r1.mess.c_str());
        // 30 - 20: the receipt of 4 pieces has used up 20.00 of the deposit.
        QCOMPARE(r1.val.value("FABalance", -1.0), 10.0);
        Reply o1 = f.call("Order_model/readDataRowE", std::to_string(oid));
        QCOMPARE(o1.val["SubData"][0].value("oe_ESl", -1.0), 4.0);
        // 4 of 10 are received, so the order stays open.
        QCOMPARE(o1.val.value("o_IsEnd", -1), 0);
        // More deposit than is left is refused.
        QCOMPARE(receive(6, 20).state, 0);
        // Follows the refused attempt, which must have left the order at 4 received and 10.00
        // deposit. These 6 pieces and 10.00 then complete both exactly, and the order ends.
        QVERIFY(receive(6, 10).state == 1);
        o1 = f.call("Order_model/readDataRowE", std::to_string(oid));
        QCOMPARE(o1.val.value("o_IsEnd", -1), 1);
        QCOMPARE(o1.val.value("FABalance", -1.0), 0.0);
        // Payable: 80 received less the 30 deposit set off.
        store::Db db(f.dbPath);
        // This checks an absolute balance, so it relies on no earlier test having booked anything
        // on this supplier.
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, supplier,
                                               store::ledger::BalanceKind::Payable),
                 50 * kS);
        // Just the 30.00 paid with the order has left the account; setting the deposit off against
        // the receipts is no second payment.
        QCOMPARE(store::ledger::SettlementAccountBalance(db, f.account, "1 现金"), -30 * kS);
        // The last purchase price, per base unit, for the client's cache.
        QCOMPARE(QString::fromStdString(store::LastItemPrice(db, f.account, c, supplier, true)),
                 QString("8"));
        // An order with stock documents is not deleted.
        QCOMPARE(f.call("Order_model/delodre", std::to_string(oid)).state, 0);
        // Audit locks, un-audit opens.
        Json audited = order;
        // The stored id, number and line key turn the original payload into an edit of the saved
        // order. Without them the call would create another order.
        audited["MainData"]["o_ID"] = oid;
        audited["MainData"]["o_code"] = saved.val.value("o_code", std::string());
        audited["SubData"][0]["oe_ID"] = oline;
        audited["IsAuditing"] = true;
        QCOMPARE(f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(audited)).state, 1);
        // The very same save is refused the second time, because the first one has locked the
        // order.
        QCOMPARE(f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(audited)).state, 0);
        const Reply un = f.call("Order_model/UnAuditing", wire::DumpCompact(audited));
        QCOMPARE(un.state, 1);
        QCOMPARE(un.val.value("o_auditing", -1), 0);
        // An id that does not exist reads as null, like a deleted stock document.
        QVERIFY(f.call("Order_model/readDataRowE", "999999").val.is_null());
    }

    // Deleting a receipt takes back all it booked: its stock, the deposit it set off of its
    // order, the payment beyond its amount (an advance of its own) and the cash.
    void deletedReceiptGivesBackDepositAndPayment() {
        const qint64 c = f.commodity("删单退款");
        // Fields such as the supplier's name and the line keys are left out here; the service
        // accepts the order without them.
        const Json order = {{"MainData",
                             {{"o_ID", 0},
                              {"o_code", ""},
                              {"o_recode", "10001"},
                              {"o_supp_cd", supplier},
                              {"o_yd_date", "2026-11-10"},
                              {"o_deposit", 30},
                              {"o_account", "1 现金"}}},
                            {"SubData", Json::array({{{"oe_CmmdtID", c},
                                                      {"oe_depotCd", depotA},
                                                      {"oe_SL", 10},
                                                      {"oe_BSL", 10},
                                                      {"oe_DJ", 8},
                                                      {"oe_JE", 80}}})},
                            {"IsAuditing", false}};
        const Reply saved = f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(order));
        QVERIFY2(saved.state == 1, saved.mess.c_str());
        const qint64 oid = saved.val.value("o_ID", 0LL);
        store::Db db(f.dbPath);
        // Both balances are read again at each call, so the same expressions serve before the
        // receipt, after it and after its deletion.
        const auto payable = [&] {
            return store::ledger::PartnerBalance(db, f.account, supplier,
                                                 store::ledger::BalanceKind::Payable);
        };
        const auto cash = [&] {
            return store::ledger::SettlementAccountBalance(db, f.account, "1 现金");
        };
        // Read after the order was saved, so its deposit of 30.00 is already in the cash figure.
        // The supplier and the account carry bookings of earlier tests, which is why the checks
        // below compare with these values and not with fixed amounts.
        const auto payableBefore = payable();
        const auto cashBefore = cash();
        const auto stockBefore = f.stockOf(c, depotA);

        // 40 received: 20 of the deposit set off and 30 paid, 10 beyond the amount.
        LedgerFixture::Line l{c, depotA, 5, 40};
        l.orderLine = saved.val["SubData"][0].value("oe_ID", 0LL);
        // 5 pieces for 40.00, of which 20.00 is settled from the deposit, so 20.00 is open and the
        // payment of 30.00 exceeds it by 10.00.
        const Reply r = f.saveStock(LedgerFixture::stockPayload(10002, 0, "2026-11-11", supplier,
                                                                {l}, false, "", oid, 20, 30));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(
            f.call("Order_model/readDataRowE", std::to_string(oid)).val.value("FABalance", -1.0),
            10.0);
        // Shows that the receipt did move the balance; otherwise finding the old value again after
        // the deletion would prove nothing.
        QVERIFY(payable() != payableBefore);
        // Cash falls by the payment alone. The 20.00 of deposit had left it when the order was
        // saved.
        QCOMPARE(cash(), cashBefore - 30 * kS);

        const Reply del = f.undo(r.val.value("SR_ID", 0LL), true);
        QVERIFY2(del.state == 1, del.mess.c_str());
        const Reply back = f.call("Order_model/readDataRowE", std::to_string(oid));
        // The 20.00 set off are available to the order again, and its received quantity is back at
        // zero, so it could be received anew.
        QCOMPARE(back.val.value("FABalance", -1.0), 30.0);
        QCOMPARE(back.val["SubData"][0].value("oe_ESl", -1.0), 0.0);
        QCOMPARE(payable(), payableBefore);
        QCOMPARE(cash(), cashBefore);
        QCOMPARE(f.stockOf(c, depotA), stockBefore);
        // With nothing made of it any more, the order itself may go.
        QCOMPARE(f.call("Order_model/delodre", std::to_string(oid)).state, 1);
    }

    void returnOrderNumberedWithTheOrderSeries() {
        const qint64 c = f.commodity("退货单");
        // Asks for the next number under type 10001, while the order saved below has type 10018:
        // both types draw from one series.
        const Reply peek = f.call(
            "public_model/getNewPBHR",
            wire::DumpCompact(Json{{"tblID", "1007"}, {"FidName", "o_code"}, {"OnIdx", "10001"}}));
        const Json order = {{"MainData",
                             {{"o_ID", 0},
                              {"o_code", peek.val},
                              {"o_recode", "10018"},
                              {"o_supp_cd", supplier},
                              {"o_yd_date", "2026-11-05"},
                              {"o_isimport", "1"}}},
                            {"SubData", Json::array({{{"oe_CmmdtID", c},
                                                      {"oe_depotCd", depotA},
                                                      {"oe_SL", 1},
                                                      {"oe_BSL", 1},
                                                      {"oe_DJ", 5},
                                                      {"oe_JE", 5},
                                                      {"oe_recode", 10018}}})},
                            {"IsAuditing", false}};
        const Reply r = f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(order));
        QVERIFY2(r.state == 1, r.mess.c_str());
        // The number was still free, so it is kept as sent; only a number already taken is
        // replaced.
        QCOMPARE(r.val.value("o_code", std::string()), peek.val.get<std::string>());
        QCOMPARE(r.val.value("o_recode", std::string()), std::string("10018"));
        // No stock document refers to this order, so it can be deleted, unlike the received one in
        // orderReceivedInParts.
        QCOMPARE(f.call("Order_model/delodre", std::to_string(r.val.value("o_ID", 0LL))).state, 1);
    }

    // The list is written row by row while it is read: each row carries what the document
    // holds, texts that need escaping included, and the newest document comes first.
    void listRowsCarryTheStoredDocuments() {
        const qint64 c = f.commodity("列表商品");
        const qint64 d = f.depot("主仓");
        // No other test saves documents in March 2031, which is what lets the list be expected to
        // hold exactly two rows.
        Json p = LedgerFixture::stockPayload(10002, 0, "2031-03-02", 0, {{c, d, 3, 37.5}});
        // Quotes, a backslash and a line break are the characters that would break a JSON text if
        // a row were written without escaping. The emoji in the next line needs four bytes in
        // UTF-8.
        p["MainData"]["SR_Node"] = "备注 \"引号\" \\ 换行\n结束";
        p["MainData"]["SR_SuppNm"] = "供应商😀";
        const Reply first = f.saveStock(p);
        QVERIFY2(first.state == 1, first.mess.c_str());
        const qint64 out = f.stock(10005, "2031-03-05", {{c, d, 1, 20}});
        QVERIFY(out > 0);
        const Reply list = f.call("Storage_model/getTableDataE",
                                  wire::DumpCompact(Json{{"sDate", "2031-03-01"},
                                                         {"eDate", "2031-03-31"},
                                                         {"tblType", "10002,10005"}}));
        QCOMPARE(list.state, 1);
        QVERIFY(list.val.is_array());
        QCOMPARE(list.val.size(), size_t(2));
        // The issue is dated three days after the receipt, so it comes first.
        QCOMPARE(list.val[0].value("SR_ID", 0LL), out);
        const Json& row = list.val[1];
        const Json stored = f.readStock(first.val.value("SR_ID", 0LL)).val;
        // Compares the JSON values themselves, so a number turned into a text is noticed too. A
        // field missing on both sides would pass as null equal to null, which is why the amount
        // and the note are checked against fixed values afterwards.
        for (const char* key : {"SR_ID", "SR_Code", "SR_Date", "SR_SuppNm", "SR_DeptNm", "SR_State",
                                "SR_Amount", "SR_Node", "SR_ReCode", "SR_UserID", "SR_Auditing"})
            QVERIFY2(row.value(key, Json()) == stored.value(key, Json()),
                     (std::string(key) + ": " + row.value(key, Json()).dump() + " vs " +
                      stored.value(key, Json()).dump())
                         .c_str());
        QCOMPARE(row.value("SR_Amount", Json()), Json(37.5));
        QCOMPARE(row.value("SR_Node", std::string()), std::string("备注 \"引号\" \\ 换行\n结束"));
    }

    void listFiltersByFixedSets() {
        // An empty search text, customer 0, an empty end date and an empty warehouse do not narrow
        // the list; documents still come back with them. The state name is sent inside double
        // quotes.
        const Reply ok = f.call("Storage_model/getTableDataE",
                                wire::DumpCompact(Json{{"findTxt", ""},
                                                       {"CustID", 0},
                                                       {"sDate", "2026-01-01"},
                                                       {"eDate", ""},
                                                       {"DateType", "SR_Date"},
                                                       {"SR_State", "\"进货入库\""},
                                                       {"SR_DeptNm", ""},
                                                       {"tblType", "10002,10003"}}));
        QCOMPARE(ok.state, 1);
        QVERIFY(ok.val.is_array() && !ok.val.empty());
        for (const Json& row : ok.val)
            QVERIFY(row.value("SR_ReCode", std::string()) == "10002" ||
                    row.value("SR_ReCode", std::string()) == "10003");
        // The name of the date field comes from the client and is matched against fixed names. One
        // that carries anything more gets the whole request refused instead of being ignored.
        QCOMPARE(
            f.call("Storage_model/getTableDataE",
                   wire::DumpCompact(Json{{"DateType", "SR_Date; DELETE"}, {"tblType", "10002"}}))
                .state,
            0);
        // The warehouse filter reads the warehouse list the service builds from the lines.
        const Reply byDepot =
            f.call("Storage_model/getTableDataE",
                   wire::DumpCompact(Json{{"SR_DeptNm", "分仓"}, {"tblType", "10002,10003"}}));
        QVERIFY(byDepot.val.is_array() && !byDepot.val.empty());
        // The warehouse names are kept with a comma on both ends, so a search for the name between
        // commas hits whole names only and not a longer name that begins the same way.
        for (const Json& row : byDepot.val)
            QVERIFY(row.value("SR_DeptNm", std::string()).find(",分仓,") != std::string::npos);
        // Lines refer to warehouses by id: a renamed one shows and filters under its new name.
        auto rename = [&](const std::string& name) {
            // Sending the existing id makes this a change of that warehouse; the remaining fields
            // are sent along with it.
            return f
                .call("Cmmdt_model/addDepot", wire::DumpCompact(Json{{"d_ID", depotB},
                                                                     {"d_dname", name},
                                                                     {"d_dtel", ""},
                                                                     {"d_dadd", ""},
                                                                     {"d_node", ""},
                                                                     {"d_type", 0}}))
                .state;
        };
        QCOMPARE(rename("分仓二"), 1);
        auto byName = [&](const std::string& name) {
            return f
                .call("Storage_model/getTableDataE",
                      wire::DumpCompact(Json{{"SR_DeptNm", name}, {"tblType", "10002,10003"}}))
                .val;
        };
        const Json renamed = byName("分仓二");
        // The same number of rows as before the renaming: no document is lost from the filter,
        // although none of them was saved again.
        QCOMPARE(renamed.size(), byDepot.val.size());
        for (const Json& row : renamed)
            QVERIFY(row.value("SR_DeptNm", std::string()).find(",分仓二,") != std::string::npos);
        // The old name finds nothing, even though the new name starts with it.
        QVERIFY(byName("分仓").empty());
        // The name is put back because listLongerThanAPage expects it. A check that fails before
        // this point leaves the function early, and the warehouse then keeps the other name for
        // the following tests.
        QCOMPARE(rename("分仓"), 1);
        // Each entry of the type list has to be valid on its own; one good entry does not carry a
        // bad one with it. The check after this one does the same for an unknown state in the
        // proper quotes.
        QCOMPARE(f.call("Storage_model/getTableDataE",
                        wire::DumpCompact(Json{{"tblType", "10002,1 OR 1"}}))
                     .state,
                 0);
        QCOMPARE(f.call("Storage_model/getTableDataE",
                        wire::DumpCompact(Json{{"SR_State", "\"x\""}, {"tblType", "10002"}}))
                     .state,
                 0);
    }

    // A shop's day: two receipts at different costs, a sale, a customer return, then the first
    // receipt corrected; the later costs and the partners' balances follow.
    void shopDayCostsAndBalancesFollow() {
        const qint64 c = f.commodity("日常");
        // New partners start at a balance of zero, so fixed amounts can be expected below. These
        // two names hide the class's members of the same name inside this function.
        const qint64 supplier = f.partner("供应商丙"), customer = f.partner("客户丁");
        // The lambda is called on the spot, so the database connection is open only for this one
        // reading. Earlier tests have booked on the account, hence the comparison with a starting
        // value later.
        const long long cashBefore = [&] {
            store::Db db(f.dbPath);
            return store::ledger::SettlementAccountBalance(db, f.account, "1");
        }();
        using store::ledger::BalanceKind;
        auto balance = [&](qint64 partner, BalanceKind k) {
            store::Db db(f.dbPath);
            return store::ledger::PartnerBalance(db, f.account, partner, k);
        };
        const Reply first = f.saveStock(LedgerFixture::stockPayload(
            10002, 0, "2026-12-01", supplier, {{c, depotA, 10, 50}}, false, "", 0, 0, 20));
        QVERIFY2(first.state == 1, first.mess.c_str());
        QVERIFY(f.saveStock(LedgerFixture::stockPayload(10002, 0, "2026-12-02", supplier,
                                                        {{c, depotA, 10, 70}}))
                    .state == 1);
        // 50 + 70 received less the 20 paid with the first receipt.
        QCOMPARE(balance(supplier, BalanceKind::Payable), 100 * kS);
        const Reply sale = f.saveStock(LedgerFixture::stockPayload(
            10005, 0, "2026-12-03", customer, {{c, depotA, 15, 150}}, false, "", 0, 0, 100));
        QVERIFY2(sale.state == 1, sale.mess.c_str());
        const qint64 saleId = sale.val.value("SR_ID", 0LL);
        // 15 pieces at the average of 120 / 20 = 6.00. The selling price of 10.00 has no part in
        // it.
        QCOMPARE(f.lineCost(saleId), 9000LL);
        // 150 sold less 100 paid at once.
        QCOMPARE(balance(customer, BalanceKind::Receivable), 50 * kS);
        const Reply ret = f.saveStock(
            LedgerFixture::stockPayload(10006, 0, "2026-12-04", customer, {{c, depotA, 2, 20}}));
        QVERIFY2(ret.state == 1, ret.mess.c_str());
        // The return of 20.00 reduces what the customer owes; no money is handed back.
        QCOMPARE(balance(customer, BalanceKind::Receivable), 30 * kS);
        // 20 - 15 + 2 = 7 pieces. The two returned ones come in at the cost they were sold at,
        // 12.00, and not at their selling price of 20.00: 120 - 90 + 12 = 42.00.
        QCOMPARE(f.stockOf(c, depotA), std::make_pair(7 * kS, 42 * kS));
        {
            store::Db db(f.dbPath);
            // 100 taken in from the sale less 20 paid out for the first receipt.
            QCOMPARE(store::ledger::SettlementAccountBalance(db, f.account, "1") - cashBefore,
                     80 * kS);
        }
        // The first receipt at 6.00: average 6.50, the sale and the return follow.
        const qint64 firstId = first.val.value("SR_ID", 0LL);
        const qint64 line = first.val["SubData"][0].value("SRE_ID", 0LL);
        // Repeats the first receipt with its id, line key, number, date and payment, so that the
        // amount, 60 instead of 50, is the only thing that changes.
        Json edit = LedgerFixture::stockPayload(
            10002, firstId, "2026-12-01", supplier, {{c, depotA, 10, 60, "", "", line}}, false,
            first.val.value("SR_Code", std::string()), 0, 0, 20);
        const Reply edited = f.saveStock(edit);
        QVERIFY2(edited.state == 1, edited.mess.c_str());
        QCOMPARE(edited.val.value("SR_Code", std::string()),
                 first.val.value("SR_Code", std::string()));
        // (60 + 70) / 20 = 6.50, times 15 is 97.50.
        QCOMPARE(f.lineCost(saleId), 9750LL);
        // 7 x 6.50 = 45.50, so the return was revalued along with the sale. The expected value is
        // written as cents times 100, which gives the stored scale.
        QCOMPARE(f.stockOf(c, depotA), std::make_pair(7 * kS, 4550LL * 100));
        // 60 + 70 less the 20 paid, which the edit must not count a second time.
        QCOMPARE(balance(supplier, BalanceKind::Payable), 110 * kS);
        // Every change is logged with the document as it was before.
        store::Db db(f.dbPath);
        store::OperationLogQuery q;
        q.accountId = f.account;
        q.dataId = firstId;
        const auto entries = store::ReadOperationLog(db, q);
        // One entry for the creation and one for the edit, oldest first.
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(QString::fromStdString(entries[0].operation), QString("新增"));
        QCOMPARE(QString::fromStdString(entries[1].operation), QString("修改"));
        // The edit's entry holds the text of the document before the change, with the old amount
        // of 50 written without decimals.
        QVERIFY(entries[1].oldData.find("\"SR_Amount\":50") != std::string::npos);
    }

    // A clerk with document rights but without the right to change others' documents.
    void rightsAndOthersDocuments() {
        const qint64 c = f.commodity("权限");
        const qint64 bossDoc = f.stock(10002, "2026-12-10", {{c, depotA, 1, 1}});
        QVERIFY(bossDoc);
        std::int64_t clerk = 0;
        {
            store::Db db(f.dbPath);
            // The rights are given per document type. The checks below show their reach: J1 alone
            // does not allow a new stock-out, and J1 to J4 on stock-in do not include the audit.
            const auto g =
                store::AddGroup(db, f.account, "店员组",
                                "[{\"ReCode\":10002,\"J1\":1,\"J2\":1,\"J3\":1,\"J4\":1},"
                                "{\"ReCode\":10005,\"J1\":1}]");
            clerk = store::AddUser(db, f.account, "店员", auth::HashPassword("pw", 1, 8388608), g);
        }
        QVERIFY(clerk > 0);
        // f.part is the login sent with each request. It is exchanged for the clerk's and restored
        // at the end, because the tests that follow need the first user's rights.
        const std::string boss = f.part;
        f.part = ServiceProcess::loggedInPart("店员", "pw", f.account);
        std::string mess;
        const qint64 own = f.stock(10002, "2026-12-10", {{c, depotA, 1, 1}}, &mess);
        QVERIFY2(own, mess.c_str());
        // No new-document right for stock-out; no audit right for stock-in.
        QVERIFY(!f.stock(10005, "2026-12-10", {{c, depotA, 1, 1}}, &mess));
        QVERIFY(!f.stock(10002, "2026-12-10", {{c, depotA, 1, 1}}, &mess, 0, true));
        // The boss's document may be read but not changed or deleted.
        QCOMPARE(f.readStock(bossDoc).state, 1);
        // The clerk has the right to edit stock-in documents, so what refuses this save is that
        // the document belongs to someone else. The clerk's own one can be deleted two lines
        // below.
        QVERIFY(!f.stock(10002, "2026-12-10", {{c, depotA, 2, 2}}, &mess, bossDoc));
        QCOMPARE(f.undo(bossDoc, true).state, 0);
        QCOMPARE(f.undo(own, true).state, 1);
        {
            store::Db db(f.dbPath);
            // The first flag governs seeing the documents of others and the second changing them,
            // as the two checks after this block show: the edit now succeeds and the read is
            // refused.
            store::ledger::SetUserDocumentFlags(db, f.account, clerk, false, true);
        }
        QVERIFY2(f.stock(10002, "2026-12-10", {{c, depotA, 2, 2}}, &mess, bossDoc), mess.c_str());
        QCOMPARE(f.readStock(bossDoc).state, 0); // may no longer see others' documents
        f.part = boss;
    }

    // The list goes out page by page; across page borders, also within one day, every
    // document comes once, in date then id order, with its warehouses and the search text.
    void listLongerThanAPage() {
        const qint64 c = f.commodity("分页");
        // Filled with the ids in the order the list has to return them: newest day first and,
        // within a day, highest id first.
        std::vector<qint64> saved; // in the order the list must give them
        // The days run from newest to oldest, so appending one day after another already gives the
        // order by date.
        const char* days[] = {"2033-01-03", "2033-01-02", "2033-01-01"};
        std::map<qint64, std::string> depots;
        std::set<qint64> marked;
        for (const char* day : days) {
            std::vector<qint64> ofDay;
            // 230 documents a day make 690 in all, enough for page borders to fall between
            // documents of the same date, where only the id can tell what was already sent.
            for (int i = 0; i < 230; ++i) {
                // i = 0, 50, 100, 150 and 200: five documents a day have lines in both warehouses,
                // so that rows with two names are spread over the pages.
                const bool both = i % 50 == 0;
                std::vector<LedgerFixture::Line> lines = {{c, both ? depotB : depotA, 1, 2}};
                if (both)
                    lines.push_back({c, depotA, 1, 2});
                Json p = LedgerFixture::stockPayload(10002, 0, day, 0, lines);
                // i = 0, 97 and 194 get the search text, three a day and nine in all.
                const bool mark = i % 97 == 0;
                if (mark)
                    p["MainData"]["SR_Node"] = "翻页标记";
                const Reply r = f.saveStock(p);
                QVERIFY2(r.state == 1, r.mess.c_str());
                const qint64 id = r.val.value("SR_ID", 0LL);
                ofDay.push_back(id);
                depots[id] = both ? ",分仓,主仓," : ",主仓,";
                if (mark)
                    marked.insert(id);
            }
            // The ids were collected in the order of saving, so they are appended backwards to put
            // the newest first.
            saved.insert(saved.end(), ofDay.rbegin(), ofDay.rend());
        }
        auto list = [&](const std::string& findTxt) {
            return f.call("Storage_model/getTableDataE",
                          wire::DumpCompact(Json{{"findTxt", findTxt},
                                                 {"sDate", "2033-01-01"},
                                                 {"eDate", "2033-01-03"},
                                                 {"tblType", "10002"}}));
        };
        const Reply all = list("");
        QCOMPARE(all.state, 1);
        QVERIFY(all.val.is_array());
        std::vector<qint64> got;
        for (const Json& row : all.val) {
            const qint64 id = row.value("SR_ID", 0LL);
            got.push_back(id);
            // An id that was not saved here would find an empty text in the map and fail, so a
            // foreign row cannot slip through.
            QCOMPARE(row.value("SR_DeptNm", std::string()), depots[id]);
        }
        // Comparing the two sequences whole catches a missing row, a repeated one and a wrong
        // order at once.
        QCOMPARE(got, saved);
        const Reply found = list("翻页标记");
        QCOMPARE(found.state, 1);
        std::set<qint64> foundIds;
        for (const Json& row : found.val)
            foundIds.insert(row.value("SR_ID", 0LL));
        QCOMPARE(foundIds, marked);
    }

    // The per-commodity line counts (what a commodity's delete check and usage count read)
    // equal a count of the stored lines after every kind of writer: stock saves, edits that
    // move a line to another commodity, orders, deletes and direct SQL.
    void commodityLineCountsFollowEveryWriter() {
        namespace lg = store::ledger;
        const qint64 a = f.commodity("计数甲"), b = f.commodity("计数乙"),
                     c = f.commodity("计数丙");
        // Compares the kept counts with the lines really stored, for all three commodities, and
        // returns the first difference as text or an empty text when there is none. It opens its
        // own connection each time, to see what the service has just written.
        const auto mismatch = [&]() -> QString {
            store::Db db(f.dbPath);
            for (const qint64 id : {a, b, c}) {
                store::Stmt q(db, "SELECT COUNT(*) FROM ledger_line WHERE account_id = ? AND "
                                  "commodity_id = ?");
                q.bind(1, std::int64_t(f.account)).bind(2, std::int64_t(id));
                // -1 stands for a query that gave no row; no real count can equal it, so that case
                // is reported and not passed over.
                const long long stored = q.step() ? q.integer(0) : -1;
                const long long counted = lg::CommodityLineCount(db, f.account, id);
                if (stored != counted)
                    return QString("commodity %1: %2 lines, counted %3")
                        .arg(id)
                        .arg(stored)
                        .arg(counted);
                // A commodity counts as used when lines refer to it or when stock of it remains,
                // so both are looked at for the expected answer.
                if (lg::CommodityOnDocuments(db, f.account, id) !=
                    (stored > 0 || f.stockOf(id, depotA).first != 0))
                    return QString("commodity %1: on documents is wrong").arg(id);
            }
            return {};
        };
        // Writes to the database past the service. Counts kept up by the service's own code would
        // miss these changes; ones kept by triggers on the table do not.
        const auto sql = [&](const std::string& text) {
            store::Db db(f.dbPath);
            db.exec(text);
        };
        std::string mess;
        qint64 doc = 0, order = 0;
        // The steps build on each other and have to run in this order: they share doc and order by
        // reference, and a later step deletes what an earlier one saved.
        const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
            {"stock-in of two lines of one commodity and one of another",
             [&] {
                 doc = f.stock(10002, "2026-07-01",
                               {{a, depotA, 1, 2}, {a, depotA, 2, 4}, {b, depotA, 1, 3}}, &mess);
                 return doc > 0;
             }},
            {"edit that moves lines to another commodity",
             [&] {
                 // The first commodity goes from two lines to one, the second from one to none and
                 // the third from none to one. An edit has to give back the id it was given.
                 return f.stock(10002, "2026-07-01", {{a, depotA, 1, 2}, {c, depotA, 1, 5}}, &mess,
                                doc) == doc;
             }},
            {"purchase order",
             [&] {
                 const Reply r =
                     f.call("Order_model/saveOdreAllDataE",
                            wire::DumpCompact(LedgerFixture::orderPayload(
                                10001, 0, supplier, "2026-07-02", {{b, depotA, 4, 8}})));
                 // The id is read through its text form, so it does not matter whether the reply
                 // holds it as a number or a string. A reply that is no object gives 0, and the
                 // result of the step is decided by the state.
                 order = r.val.is_object() ? std::atoll(wire::ValueText(r.val["o_ID"]).c_str()) : 0;
                 mess = r.mess;
                 return r.state == 1;
             }},
            {"stock document deleted", [&] { return f.undo(doc, true).state == 1; }},
            {"order deleted",
             [&] { return f.call("Order_model/delodre", std::to_string(order)).state == 1; }},
            {"lines written by direct SQL",
             [&] {
                 doc = f.stock(10002, "2026-07-03", {{b, depotA, 1, 1}, {b, depotA, 1, 1}}, &mess);
                 // Of the two lines just saved only the one with this sequence number changes its
                 // commodity, so the count has to move by one line and not by document.
                 sql("UPDATE ledger_line SET commodity_id = " + std::to_string(c) +
                     " WHERE commodity_id = " + std::to_string(b) + " AND seq = 1");
                 // Changes a line but not its commodity, so the counts must stay as they are.
                 sql("UPDATE ledger_line SET qty = qty + 1 WHERE commodity_id = " +
                     std::to_string(c));
                 sql("DELETE FROM ledger_line WHERE commodity_id = " + std::to_string(b));
                 return doc > 0;
             }},
        };
        // Before the first step nothing refers to the new commodities, so counts of zero have to
        // agree as well.
        QCOMPARE(mismatch(), QString());
        for (const auto& [name, step] : steps) {
            QVERIFY2(step(), qPrintable(QString("%1: %2").arg(name, QString::fromStdString(mess))));
            const QString m = mismatch();
            QVERIFY2(m.isEmpty(), qPrintable(QString("%1: %2").arg(name, m)));
        }
    }

    // A store whose lines were written before the counts existed gets them counted, per account.
    void commodityLineCountsOfAnOlderStore() {
        // A database of its own, away from the service. The directory is declared before the
        // connection, so the connection is closed first and the file can then be removed.
        QTemporaryDir dir;
        const std::string path = dir.filePath("old.db").toStdString();
        store::Db db(path);
        store::ApplyMigrations(db);
        // Takes the current layout back to the state before the counts: the triggers and the count
        // table go, the earlier index returns, and the module's version entry is deleted so that
        // the next run of the migrations carries out that step again.
        for (const char* sql :
             {"DROP TRIGGER ledger_line_use_insert", "DROP TRIGGER ledger_line_use_delete",
              "DROP TRIGGER ledger_line_use_update", "DROP TABLE ledger_commodity_lines",
              "CREATE INDEX ledger_line_commodity ON ledger_line (account_id, commodity_id)",
              "DELETE FROM schema_versions WHERE module = 'ledger_usage'"})
            db.exec(sql);
        // (account, commodity) of each line.
        const std::vector<std::pair<int, int>> lines = {{1, 7}, {1, 7}, {1, 8}, {2, 7}};
        int id = 0;
        for (const auto& [account, commodity] : lines) {
            // The running id serves as both line id and sequence number, so no two lines clash,
            // not even across accounts.
            store::Stmt ins(db, "INSERT INTO ledger_line (account_id, line_id, doc_id, seq, "
                                "commodity_id, depot_id, qty, amount, body) VALUES (?, ?, 1, ?, "
                                "?, 1, 1, 1, '{}')");
            // The third value relies on the second having been raised already; since C++17 the
            // calls in such a chain are evaluated from left to right.
            ins.bind(1, account).bind(2, ++id).bind(3, id).bind(4, commodity).run();
        }
        // Lines are in the table before this second run, so the step has to count what it finds
        // and not just set up empty counts.
        store::ApplyMigrations(db);
        namespace lg = store::ledger;
        // Two lines of commodity 7 belong to account 1 and one to account 2. Counting without
        // regard to the account would give 3 here.
        QCOMPARE(lg::CommodityLineCount(db, 1, 7), std::int64_t(2));
        QCOMPARE(lg::CommodityLineCount(db, 1, 8), std::int64_t(1));
        QCOMPARE(lg::CommodityLineCount(db, 2, 7), std::int64_t(1));
        // A pair without lines answers 0 and not an error.
        QCOMPARE(lg::CommodityLineCount(db, 2, 8), std::int64_t(0));
    }

    // Qt Test calls this after the last test function, also when some of them failed, so the
    // service process does not outlive the run.
    void cleanupTestCase() { f.service.stop(); }
};

// Supplies main with a QCoreApplication, which gives the network calls their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
