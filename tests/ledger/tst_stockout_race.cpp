// Two clerks at two tills sell the same commodity at the same moment, round after round, while
// the owner books a delivery and corrects an earlier sale. Stock, every sale's cost and both
// customers' balances must come out exactly as if the documents had been booked one by one.
#include "LedgerFixture.h"
#include "auth/Passwords.h"
#include "store/Accounts.h"
#include "store/ledger/Decimal.h"
#include "store/ledger/Ledger.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <map>
#include <memory>
#include <set>

namespace {

constexpr long long kS = 10000;
const char* kDay = "2026-09-10";

} // namespace

class TestStockOutRace : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 depot = 0, supplier = 0, customerA = 0, customerB = 0, milk = 0;
    std::string clerkPart;

    long long balance(qint64 partner, store::ledger::BalanceKind k) {
        store::Db db(f.dbPath);
        return store::ledger::PartnerBalance(db, f.account, partner, k);
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("门店");
        supplier = f.partner("牛奶供应商");
        customerA = f.partner("一号柜台客户");
        customerB = f.partner("二号柜台客户");
        milk = f.commodity("鲜牛奶");
        store::Db db(f.dbPath);
        const auto group = store::AddGroup(
            db, f.account, "收银组", "[{\"ReCode\":10005,\"J1\":1,\"J2\":1,\"J3\":1,\"J4\":1}]");
        QVERIFY(store::AddUser(db, f.account, "收银员", auth::HashPassword("till2", 1, 8388608),
                               group) > 0);
        clerkPart = ServiceProcess::loggedInPart("收银员", "till2", f.account);
    }
    void cleanupTestCase() { f.service.stop(); }

    void twoTillsSellTheSameMilkAtOnce() {
        // Morning stock: 300 cartons worth 1000.00, an average that is no whole number of cents.
        const Reply morning = f.saveStock(LedgerFixture::stockPayload(
            10002, 0, "2026-09-09", supplier, {{milk, depot, 300, 1000}}));
        QVERIFY2(morning.state == 1, morning.mess.c_str());

        const int rounds = 30;
        std::vector<Posted> tillA, tillB;
        Posted delivery, correction;
        Json firstSaleA;
        const Till owner(f.service.baseUrl(), f.part), clerk(f.service.baseUrl(), clerkPart);
        // Till A (the owner) sells 7 a time to customer A, paying 20 of each 35; halfway it
        // books a delivery of 60 at 4.10 and corrects its first sale from 7 to 9 cartons.
        std::unique_ptr<QThread> a(QThread::create([&] {
            QNetworkAccessManager nam;
            for (int i = 0; i < rounds; ++i) {
                tillA.push_back(owner.save(
                    nam, LedgerFixture::stockPayload(10005, 0, kDay, customerA,
                                                     {{milk, depot, 7, 35}}, false, "", 0, 0, 20)));
                if (i == rounds / 2) {
                    delivery =
                        owner.save(nam, LedgerFixture::stockPayload(10002, 0, kDay, supplier,
                                                                    {{milk, depot, 60, 246}}));
                    const Posted& first = tillA.front();
                    correction = owner.save(
                        nam, LedgerFixture::stockPayload(10005, first.doc, kDay, customerA,
                                                         {{milk, depot, 9, 45, "", "", first.line}},
                                                         false, first.code, 0, 0, 20));
                }
            }
        }));
        // Till B (a clerk) sells 3 a time to customer B on credit.
        std::unique_ptr<QThread> b(QThread::create([&] {
            QNetworkAccessManager nam;
            for (int i = 0; i < rounds; ++i)
                tillB.push_back(
                    clerk.save(nam, LedgerFixture::stockPayload(10005, 0, kDay, customerB,
                                                                {{milk, depot, 3, 15.6}})));
        }));
        a->start();
        b->start();
        QVERIFY(a->wait(60000));
        QVERIFY(b->wait(60000));

        for (const auto* till : {&tillA, &tillB})
            for (const Posted& p : *till)
                QVERIFY2(p.ok, p.mess.c_str());
        QVERIFY2(delivery.ok, delivery.mess.c_str());
        QVERIFY2(correction.ok, correction.mess.c_str());
        QCOMPARE(correction.doc, tillA.front().doc);
        // The tills did take turns: their documents interleave.
        std::vector<qint64> idsA, idsB;
        for (const Posted& p : tillA)
            idsA.push_back(p.doc);
        for (const Posted& p : tillB)
            idsB.push_back(p.doc);
        QVERIFY(idsB.front() < idsA.back() && idsA.front() < idsB.back());

        // Every sale the tills were told about is booked once, with the quantity last sent.
        std::map<qint64, long long> sent; // document -> signed quantity
        sent[morning.val.value("SR_ID", 0LL)] = 300 * kS;
        sent[delivery.doc] = 60 * kS;
        for (const Posted& p : tillA)
            sent[p.doc] = -7 * kS;
        sent[tillA.front().doc] = -9 * kS;
        for (const Posted& p : tillB)
            sent[p.doc] = -3 * kS;
        QCOMPARE(sent.size(), size_t(2 + 2 * rounds));

        // The movements in booking order, each sale costed at the average before it.
        store::Db db(f.dbPath);
        store::Stmt q(db, "SELECT doc_id, qty, cost, at_average FROM ledger_move WHERE "
                          "account_id = ? AND commodity_id = ? AND depot_id = ? ORDER BY "
                          "move_date, doc_id, line_id");
        q.bind(1, static_cast<std::int64_t>(f.account)).bind(2, static_cast<std::int64_t>(milk));
        q.bind(3, static_cast<std::int64_t>(depot));
        long long qty = 0, value = 0, costA = 0, costB = 0;
        size_t moves = 0;
        std::set<qint64> ofB;
        for (const Posted& p : tillB)
            ofB.insert(p.doc);
        while (q.step()) {
            const qint64 doc = q.integer(0);
            const long long mq = q.integer(1), cost = q.integer(2);
            ++moves;
            QVERIFY2(sent.count(doc), "a movement nobody sent");
            QCOMPARE(mq, sent[doc]);
            if (q.integer(3) == 1) {
                const long long expected = -store::ledger::MulDivCents(-mq, value, qty);
                QCOMPARE(cost, expected);
                (ofB.count(doc) ? costB : costA) += -cost;
            }
            qty += mq;
            value += cost;
        }
        QCOMPARE(moves, sent.size());
        // 300 + 60 - 9 - 29 x 7 - 30 x 3 = 58 cartons left.
        QCOMPARE(qty, 58 * kS);
        const store::ledger::StockBalance stock =
            store::ledger::StockOf(db, f.account, milk, depot);
        QCOMPARE((long long)stock.qty, qty);
        QCOMPARE((long long)stock.value, value);
        QCOMPARE((long long)stock.value, 1246 * kS - costA - costB);
        QCOMPARE(QString::fromStdString(f.differenceFromFullRecomputation()), QString());

        // Customer A owes 15 of each 35 sale and 25 of the corrected one; B owes every 15.60.
        using store::ledger::BalanceKind;
        QCOMPARE(balance(customerA, BalanceKind::Receivable), (29 * 15 + 25) * kS);
        QCOMPARE(balance(customerB, BalanceKind::Receivable), 30 * 156 * kS / 10);
        QCOMPARE(balance(supplier, BalanceKind::Payable), 1246 * kS);
        QCOMPARE((long long)store::ledger::SettlementAccountBalance(db, f.account, "1"),
                 30 * 20 * kS);
        // Each document number was given once.
        std::set<std::string> codes;
        for (const auto* till : {&tillA, &tillB})
            for (const Posted& p : *till)
                codes.insert(p.code);
        QCOMPARE(codes.size(), size_t(2 * rounds));
    }
};

QTEST_GUILESS_MAIN(TestStockOutRace)
#include "tst_stockout_race.moc"
