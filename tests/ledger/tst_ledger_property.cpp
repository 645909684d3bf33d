// Random sequences of receipts, issues, returns, edits, back-dated documents and deletes at
// different prices and fractional quantities over two warehouses: after every step the ledger's
// incremental state equals a full recomputation from the stored documents, to the cent.
#include "LedgerFixture.h"

#include <random>

class TestLedgerProperty : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 depots[2] = {0, 0};
    qint64 supplier = 0, customer = 0;

    struct Stored {
        int kind;
        std::string date, code;
        std::vector<LedgerFixture::Line> lines;
    };

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depots[0] = f.depot("东仓");
        depots[1] = f.depot("西仓");
        supplier = f.partner("随机供应商");
        customer = f.partner("随机客户");
    }
    void cleanupTestCase() { f.service.stop(); }

    void incrementalEqualsFullRecomputation_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {1u, 7u, 2026u})
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
    void incrementalEqualsFullRecomputation() {
        QFETCH(unsigned, seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const qint64 goods[2] = {f.commodity("随机甲" + std::to_string(seed)),
                                 f.commodity("随机乙" + std::to_string(seed))};
        std::map<qint64, Stored> alive;
        auto randomLine = [&](bool priced) {
            LedgerFixture::Line l{goods[pick(2)], depots[pick(2)], 0, 0};
            l.qty = (1 + pick(4000)) / 100.0;              // 0.01 .. 40.00
            const double price = (1 + pick(2000)) / 100.0; // 0.01 .. 20.00
            l.amount = priced ? std::round(l.qty * price * 100) / 100 : 0;
            return l;
        };
        auto randomDate = [&] {
            return QString("2026-05-%1").arg(1 + pick(28), 2, 10, QChar('0')).toStdString();
        };
        auto save = [&](int kind, qint64 id, const Stored& doc, std::string& mess) -> qint64 {
            const qint64 partner = (kind == 10002 || kind == 10003) ? supplier : customer;
            const Reply r = f.saveStock(LedgerFixture::stockPayload(kind, id, doc.date, partner,
                                                                    doc.lines, false, doc.code));
            mess = r.mess;
            if (r.state != 1 || !r.val.is_object())
                return 0;
            const qint64 saved = r.val.value("SR_ID", 0LL);
            Stored s = doc;
            s.code = r.val.value("SR_Code", std::string());
            for (size_t i = 0; i < s.lines.size() && i < r.val["SubData"].size(); ++i)
                s.lines[i].id = r.val["SubData"][i].value("SRE_ID", 0LL);
            alive[saved] = s;
            return saved;
        };
        for (int step = 0; step < 60; ++step) {
            const int what = alive.empty() ? 0 : pick(10);
            std::string mess, action;
            if (what <= 5) {
                // A new document: receipts most often, so that stock comes and goes.
                static const int kinds[] = {10002, 10002, 10002, 10005, 10005, 10006, 10003};
                const int kind = kinds[pick(7)];
                Stored doc{kind, randomDate(), "", {}};
                for (int n = 1 + pick(3); n > 0; --n)
                    doc.lines.push_back(randomLine(kind == 10002 || pick(2) == 0));
                action = "new " + std::to_string(kind) + " on " + doc.date;
                QVERIFY2(save(kind, 0, doc, mess), (action + ": " + mess).c_str());
            } else if (what <= 7) {
                // An edit: other quantities and prices, maybe another date or line set.
                auto it = std::next(alive.begin(), pick(static_cast<int>(alive.size())));
                Stored doc = it->second;
                for (LedgerFixture::Line& l : doc.lines) {
                    const LedgerFixture::Line n = randomLine(l.amount > 0 || doc.kind == 10002);
                    l.qty = n.qty;
                    l.amount = n.amount;
                }
                if (pick(3) == 0)
                    doc.date = randomDate();
                if (pick(4) == 0)
                    doc.lines.push_back(randomLine(doc.kind == 10002));
                else if (doc.lines.size() > 1 && pick(4) == 0)
                    doc.lines.erase(doc.lines.begin());
                action = "edit " + std::to_string(it->first);
                QVERIFY2(save(doc.kind, it->first, doc, mess), (action + ": " + mess).c_str());
            } else {
                auto it = std::next(alive.begin(), pick(static_cast<int>(alive.size())));
                action = "delete " + std::to_string(it->first);
                const Reply r = f.undo(it->first, true);
                QVERIFY2(r.state == 1, (action + ": " + r.mess).c_str());
                alive.erase(it);
            }
            const std::string diff = f.differenceFromFullRecomputation();
            QVERIFY2(diff.empty(),
                     ("step " + std::to_string(step) + " (" + action + "): " + diff).c_str());
        }
    }
};

QTEST_GUILESS_MAIN(TestLedgerProperty)
#include "tst_ledger_property.moc"
