// The service killed outright while clients save: after a restart every acknowledged save is
// there with its lines, and the stock equals the stored movements.
#include "LedgerFixture.h"
#include "common/RawHttp.h"

#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

struct Acked {
    qint64 id = 0;
    std::vector<std::pair<qint64, long long>> lines; // commodity, quantity
};

} // namespace

class TestKillDuringLoad : public QObject {
    Q_OBJECT

    LedgerFixture f;

private slots:
    void acknowledgedSavesSurvive() {
        QVERIFY(f.start());
        const qint64 depot = f.depot("主仓");
        std::vector<qint64> goods;
        for (int i = 0; i < 4; ++i)
            goods.push_back(f.commodity("货品" + std::to_string(i)));
        std::mutex m;
        std::vector<Acked> acked;
        std::atomic<bool> stop{false};
        std::atomic<int> saves{0};
        std::vector<std::thread> clients;
        for (int t = 0; t < 6; ++t)
            clients.emplace_back([&, t] {
                for (int n = 0; !stop; ++n) {
                    // Receipts and issues alternate, so stock moves both ways.
                    const int kind = (n + t) % 3 == 2 ? 10005 : 10002;
                    Acked a;
                    std::vector<LedgerFixture::Line> lines;
                    for (int l = 0; l < 2; ++l) {
                        const qint64 c = goods[static_cast<size_t>((n + l + t) % 4)];
                        const int qty = 1 + (n + l) % 3;
                        lines.push_back({c, depot, double(qty), double(qty * 10), {}, {}});
                        a.lines.emplace_back(c, qty);
                    }
                    const Json doc = LedgerFixture::stockPayload(kind, 0, "2026-12-20", 0, lines);
                    const std::string reply =
                        rawhttp::Exchange(f.service.port(),
                                          rawhttp::PostRequest(ServiceProcess::formBody(
                                                                   "Storage_model/saveUpAllData",
                                                                   wire::DumpCompact(doc), f.part)
                                                                   .toStdString()),
                                          5000);
                    if (rawhttp::Status(reply) != 200)
                        continue; // refused or cut: the service is gone
                    const Reply r =
                        LedgerFixture::parse(QByteArray::fromStdString(rawhttp::Body(reply)));
                    if (r.state != 1 || !r.val.is_object())
                        continue;
                    a.id = r.val.value("SR_ID", 0LL);
                    std::lock_guard lock(m);
                    acked.push_back(a);
                    ++saves;
                }
            });
        QTRY_VERIFY_WITH_TIMEOUT(saves >= 40, 60000);
        ::kill(static_cast<pid_t>(f.service.pid()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!f.service.isRunning(), 10000);
        stop = true;
        for (auto& c : clients)
            c.join();
        f.service.stop();
        QVERIFY(f.service.start());

        for (const Acked& a : acked) {
            const Reply r = f.readStock(a.id);
            QVERIFY2(r.state == 1, qPrintable(QString::number(a.id)));
            QCOMPARE(r.val["SubData"].size(), a.lines.size());
            for (size_t i = 0; i < a.lines.size(); ++i) {
                QCOMPARE(r.val["SubData"][i].value("SRE_CmID", 0LL), a.lines[i].first);
                QCOMPARE(std::llround(r.val["SubData"][i].value("SRE_Qty", 0.0)),
                         a.lines[i].second);
            }
        }
        // Every stored line has its movement, and the stock is their sum.
        store::Db db(f.dbPath);
        store::Stmt lines(db, "SELECT COUNT(*) FROM ledger_line l JOIN ledger_move m ON "
                              "m.account_id = l.account_id AND m.line_id = l.line_id WHERE "
                              "l.account_id = ?");
        lines.bind(1, static_cast<std::int64_t>(f.account));
        store::Stmt all(db, "SELECT COUNT(*) FROM ledger_line WHERE account_id = ?");
        all.bind(1, static_cast<std::int64_t>(f.account));
        QVERIFY(lines.step() && all.step());
        QCOMPARE(lines.integer(0), all.integer(0));
        QVERIFY(all.integer(0) >= static_cast<std::int64_t>(2 * acked.size()));
        for (qint64 c : goods) {
            store::Stmt sum(db, "SELECT COALESCE(SUM(qty), 0) FROM ledger_move WHERE account_id "
                                "= ? AND commodity_id = ? AND depot_id = ?");
            sum.bind(1, static_cast<std::int64_t>(f.account))
                .bind(2, static_cast<std::int64_t>(c))
                .bind(3, static_cast<std::int64_t>(depot));
            QVERIFY(sum.step());
            QCOMPARE(f.stockOf(c, depot).first, static_cast<long long>(sum.integer(0)));
        }
    }
};

QTEST_GUILESS_MAIN(TestKillDuringLoad)
#include "tst_kill_during_load.moc"
