// Random sequences of receipts, issues, returns, edits, back-dated documents and deletes at
// different prices and fractional quantities over two warehouses: after every step the ledger's
// incremental state equals a full recomputation from the stored documents, to the cent. The
// recent movements are settled every few movements, so chains are read across both indexes.
#include "LedgerFixture.h"

#include <random>

// The tests share one running service and store. A row leaves its surviving documents behind, so
// each row makes its own two items, named with its seed, and keeps its own `alive` map of what it
// saved.
class TestLedgerProperty : public QObject {
    Q_OBJECT
    LedgerFixture f{{"--set", "ledger_recent_moves=7"}};
    // Set once in initTestCase. The tests index it with 0 or 1, so `1 - from` is the other
    // warehouse.
    qint64 depots[2] = {0, 0};
    qint64 supplier = 0, customer = 0;

    // What the test believes is stored. An edit starts from a copy of it, so the code and the line
    // ids of the last reply go back with the next save.
    struct Stored {
        int kind;
        std::string date, code;
        std::vector<LedgerFixture::Line> lines;
        bool audited = false;
    };

    // Saves a new (id 0) or stored document and keeps it in `alive` with its stored line ids;
    // the document id, or 0 with the refusal in `mess`.
    qint64 save(std::map<qint64, Stored>& alive, qint64 id, const Stored& doc, std::string& mess) {
        // Kinds 10002 and 10003 are booked against the supplier, every other kind against the
        // customer.
        const qint64 partner = (doc.kind == 10002 || doc.kind == 10003) ? supplier : customer;
        const Reply r = f.saveStock(LedgerFixture::stockPayload(doc.kind, id, doc.date, partner,
                                                                doc.lines, doc.audited, doc.code));
        mess = r.mess;
        // A refused save returns before `alive` is touched, so the map still describes what was
        // last accepted.
        if (r.state != 1 || !r.val.is_object())
            return 0;
        const qint64 saved = r.val.value("SR_ID", 0LL);
        Stored s = doc;
        s.code = r.val.value("SR_Code", std::string());
        // Line ids are matched by position: the first line sent takes the id of the first row of
        // SubData. The loop stops at the shorter of the two lists.
        for (size_t i = 0; i < s.lines.size() && i < r.val["SubData"].size(); ++i)
            s.lines[i].id = r.val["SubData"][i].value("SRE_ID", 0LL);
        // Keyed by the id in the reply, so a new document is added and an edited one replaces its
        // earlier copy.
        alive[saved] = s;
        return saved;
    }

private slots:
    void initTestCase() {
        // The service has to be up before the warehouses and partners are made, as all later tests
        // use their ids.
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
        // The draws use `%` on the raw generator rather than a standard distribution, whose
        // results differ between libraries. The output of mt19937 is fixed by the standard, so a
        // failing seed replays the same steps elsewhere.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const qint64 goods[2] = {f.commodity("随机甲" + std::to_string(seed)),
                                 f.commodity("随机乙" + std::to_string(seed))};
        std::map<qint64, Stored> alive;
        auto randomLine = [&](bool priced) {
            // Braces evaluate their values from left to right, so the item is drawn before the
            // warehouse and the sequence stays repeatable.
            LedgerFixture::Line l{goods[pick(2)], depots[pick(2)], 0, 0};
            l.qty = (1 + pick(4000)) / 100.0;              // 0.01 .. 40.00
            const double price = (1 + pick(2000)) / 100.0; // 0.01 .. 20.00
            // The amount is rounded to the cent: 1.23 at 4.56 is 5.6088, which becomes 5.61. A
            // tiny priced line can round to nothing: 0.01 at 0.40 is 0.004, which becomes 0.00.
            l.amount = priced ? std::round(l.qty * price * 100) / 100 : 0;
            return l;
        };
        auto randomDate = [&] {
            return QString("2026-05-%1").arg(1 + pick(28), 2, 10, QChar('0')).toStdString();
        };
        // Hides the member of the same name and supplies `alive`; `this->` is needed to reach the
        // member from inside. The kind passed first is ignored, as the document carries its own.
        auto save = [&](int, qint64 id, const Stored& doc, std::string& mess) {
            return this->save(alive, id, doc, mess);
        };
        for (int step = 0; step < 60; ++step) {
            // With nothing stored the step must create, since pick(0) would divide by zero.
            // Otherwise 0 to 5 creates, 6 and 7 edit, 8 and 9 delete.
            const int what = alive.empty() ? 0 : pick(10);
            std::string mess, action;
            if (what <= 5) {
                // A new document: receipts most often, so that stock comes and goes.
                static const int kinds[] = {10002, 10002, 10002, 10005, 10005, 10006, 10003};
                // Three of the seven entries are 10002 and two are 10005, so the repeats in the
                // table act as weights.
                const int kind = kinds[pick(7)];
                Stored doc{kind, randomDate(), "", {}};
                // One to three lines, the count being drawn once. Two lines may name the same item
                // and warehouse, which puts two movements of one document into one chain.
                for (int n = 1 + pick(3); n > 0; --n)
                    doc.lines.push_back(randomLine(kind == 10002 || pick(2) == 0));
                action = "new " + std::to_string(kind) + " on " + doc.date;
                // No kind may be refused here, not even an issue larger than the stock, so
                // balances can run below zero.
                QVERIFY2(save(kind, 0, doc, mess), (action + ": " + mess).c_str());
            } else if (what <= 7) {
                // An edit: other quantities and prices, maybe another date or line set.
                auto it = std::next(alive.begin(), pick(static_cast<int>(alive.size())));
                // Edited as a copy: the map changes only when the save is accepted.
                Stored doc = it->second;
                for (LedgerFixture::Line& l : doc.lines) {
                    // Only the quantity and amount of the drawn line are used; the stored line
                    // keeps its item, warehouse and id. A line with amount 0 stays unpriced unless
                    // the document is a receipt.
                    const LedgerFixture::Line n = randomLine(l.amount > 0 || doc.kind == 10002);
                    l.qty = n.qty;
                    l.amount = n.amount;
                }
                // One edit in three draws a new date, which may lie before or after the old one
                // and so moves the document within its chains.
                if (pick(3) == 0)
                    doc.date = randomDate();
                // One edit in four adds a line. Of the others, one in four drops the first line,
                // but only if a second remains, so a document is never left without lines.
                if (pick(4) == 0)
                    doc.lines.push_back(randomLine(doc.kind == 10002));
                else if (doc.lines.size() > 1 && pick(4) == 0)
                    doc.lines.erase(doc.lines.begin());
                action = "edit " + std::to_string(it->first);
                QVERIFY2(save(doc.kind, it->first, doc, mess), (action + ": " + mess).c_str());
            } else {
                // The map is ordered by id, so the drawn number picks the document with that rank
                // among the ids.
                auto it = std::next(alive.begin(), pick(static_cast<int>(alive.size())));
                action = "delete " + std::to_string(it->first);
                // With `true` the call deletes the document; the long-history test passes `false`
                // to take back the audit only.
                const Reply r = f.undo(it->first, true);
                QVERIFY2(r.state == 1, (action + ": " + r.mess).c_str());
                alive.erase(it);
            }
            // An empty text means that both states agree. Checking after each step ties a
            // difference to the action just done, which the failure message names.
            const std::string diff = f.differenceFromFullRecomputation();
            QVERIFY2(diff.empty(),
                     ("step " + std::to_string(step) + " (" + action + "): " + diff).c_str());
        }
    }

    // A long history in June first, then documents back-dated before it, audited documents
    // un-audited and then edited to another date or warehouse or deleted: every step recomputes
    // from the middle of long chains, and the balances kept after each movement must still equal
    // a full recomputation.
    void backDatedEditsOverLongHistory_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {3u, 42u})
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
    void backDatedEditsOverLongHistory() {
        QFETCH(unsigned, seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const qint64 goods[2] = {f.commodity("历史甲" + std::to_string(seed)),
                                 f.commodity("历史乙" + std::to_string(seed))};
        std::map<qint64, Stored> alive;
        auto line = [&](int kind) {
            LedgerFixture::Line l{goods[pick(2)], depots[pick(2)], 0, 0};
            l.qty = (1 + pick(2000)) / 100.0;
            // A receipt is priced without drawing; other kinds draw first and are unpriced half
            // the time. For example, quantity 1.20 with a price draw of 249 gives 1.20 * 2.50 =
            // 3.00.
            l.amount = kind == 10002 || pick(2) == 0
                           ? std::round(l.qty * (1 + pick(2000)) / 100.0 * 100) / 100
                           : 0;
            return l;
        };
        // Month and day are padded to two digits: month 6 with a draw of 4 gives 2026-06-05. Days
        // stop at 28.
        auto date = [&](int month) {
            return QString("2026-%1-%2")
                .arg(month, 2, 10, QChar('0'))
                .arg(1 + pick(28), 2, 10, QChar('0'))
                .toStdString();
        };
        static const int kinds[] = {10002, 10002, 10005, 10006, 10003};
        auto fresh = [&](int month) {
            // Kind, date and audit flag are drawn in this order, before the lines. One document in
            // three is saved as audited.
            Stored doc{kinds[pick(5)], date(month), "", {}, pick(3) == 0};
            for (int n = 1 + pick(3); n > 0; --n)
                doc.lines.push_back(line(doc.kind));
            return doc;
        };
        std::string mess;
        for (int i = 0; i < 40; ++i)
            QVERIFY2(save(alive, 0, fresh(6), mess), mess.c_str());
        // Compared once before the random steps, so a difference in the plain June history is not
        // blamed on a later edit.
        QCOMPARE(QString::fromStdString(f.differenceFromFullRecomputation()), QString());

        // An audited document must be un-audited before it changes.
        auto unaudit = [&](qint64 id) {
            const Reply r = f.undo(id, false);
            alive[id].audited = false;
            return r.state == 1 ? std::string() : "un-audit: " + r.mess;
        };
        for (int step = 0; step < 60; ++step) {
            const int what = pick(8);
            // There is a document to pick at every step: 40 were saved above, and the delete
            // branch leaves the last one alone.
            auto it = std::next(alive.begin(), pick(static_cast<int>(alive.size())));
            const qint64 id = it->first;
            std::string action;
            if (what <= 2) {
                action = "back-dated new";
                // Half of the new documents fall in May, before the June history; the rest land
                // among it.
                QVERIFY2(save(alive, 0, fresh(pick(2) == 0 ? 5 : 6), mess), mess.c_str());
            } else if (what <= 5) {
                if (it->second.audited)
                    QVERIFY2((mess = unaudit(id)).empty(), mess.c_str());
                // Copied after the un-audit. The audit flag is then drawn anew, so one edit in
                // three leaves the document audited again.
                Stored doc = alive[id];
                doc.audited = pick(3) == 0;
                if (what == 3) {
                    action = "edit " + std::to_string(id) + " to another date";
                    doc.date = date(5 + pick(2));
                } else if (what == 4) {
                    action = "edit " + std::to_string(id) + " to the other warehouse";
                    LedgerFixture::Line& l = doc.lines[pick(static_cast<int>(doc.lines.size()))];
                    // Moving one line takes a movement out of one warehouse's chain and puts it
                    // into the other's, so both have to be recomputed from that date.
                    l.depot = l.depot == depots[0] ? depots[1] : depots[0];
                } else {
                    action = "edit " + std::to_string(id) + " quantities and date";
                    // The amounts stay as they were, so a priced line changes its unit price too:
                    // 6.00 for 2.00 units is 3.00 each, for 3.00 units it is 2.00.
                    for (LedgerFixture::Line& l : doc.lines)
                        l.qty = (1 + pick(2000)) / 100.0;
                    doc.date = date(5 + pick(2));
                }
                QVERIFY2(save(alive, id, doc, mess), (action + ": " + mess).c_str());
            } else if (what == 6) {
                action = "un-audit " + std::to_string(id);
                // The document may not be audited at all; the call must succeed either way.
                QVERIFY2((mess = unaudit(id)).empty(), mess.c_str());
            } else if (alive.size() > 1) {
                // With a single document left the step does nothing, and the comparison below runs
                // again on the same state.
                action = "delete " + std::to_string(id);
                if (it->second.audited)
                    QVERIFY2((mess = unaudit(id)).empty(), mess.c_str());
                const Reply r = f.undo(id, true);
                QVERIFY2(r.state == 1, (action + ": " + r.mess).c_str());
                // Erased by id after the reply; `it` is not used past this point.
                alive.erase(id);
            }
            const std::string diff = f.differenceFromFullRecomputation();
            QVERIFY2(diff.empty(),
                     ("step " + std::to_string(step) + " (" + action + "): " + diff).c_str());
        }
    }

    // A store written before the balances were kept after each movement: the start fills them
    // from the stored costs, once, and later saves go on from them.
    void balancesOfAnOlderStoreAreFilledAtStart() {
        const qint64 c = f.commodity("旧库");
        std::string mess;
        // Over the three documents the stock runs 4, -2, 1, so the balances to be filled include a
        // negative one.
        QVERIFY2(f.stock(10002, "2026-03-01", {{c, depots[0], 4, 10}}, &mess), mess.c_str());
        QVERIFY(f.stock(10005, "2026-03-02", {{c, depots[0], 6, 0}}));
        QVERIFY(f.stock(10002, "2026-03-03", {{c, depots[0], 3, 9}}));
        // Stopped first, so that the tables are changed with no service running and the fill
        // happens at the next start.
        f.service.stop();
        {
            store::Db db(f.dbPath);
            // Clears the balances kept on every movement but leaves the costs, from which they are
            // to be rebuilt. The row in ledger_run_fill marks that work as pending.
            db.exec("UPDATE ledger_move SET run_qty = 0, run_value = 0, last_qty = 0, "
                    "last_value = 0");
            db.exec("INSERT INTO ledger_run_fill (pending) VALUES (1)");
        }
        QVERIFY2(f.service.start(), qPrintable(f.service.error()));
        QCOMPARE(QString::fromStdString(f.differenceFromFullRecomputation()), QString());
        {
            store::Db db(f.dbPath);
            store::Stmt q(db, "SELECT COUNT(*) FROM ledger_run_fill");
            QVERIFY(q.step());
            // The mark is gone once the balances are filled, so a later start does not fill them
            // again.
            QCOMPARE(q.integer(0), 0);
        }
        // Stock 1 at 3.00 after the last receipt: the next issue is costed from the filled row.
        const qint64 sale = f.stock(10005, "2026-03-04", {{c, depots[0], 1, 0}});
        QVERIFY(sale);
        // Costs are read in cents: the last receipt brought 3 units for 9.00, so the one unit
        // issued costs 300.
        QCOMPARE(f.lineCost(sale), 300LL);
        QCOMPARE(QString::fromStdString(f.differenceFromFullRecomputation()), QString());
    }

    // A store written before the stock rows named their chain's last movement: the migration
    // names it, and the next saves after it (into negative stock too) start from the stock row.
    void chainEndsOfAnOlderStore() {
        const qint64 c = f.commodity("旧链");
        // This item's only document is deleted below, so the migration also meets an item with no
        // movement left to name.
        const qint64 empty = f.commodity("旧链空");
        QVERIFY(f.stock(10002, "2026-04-01", {{c, depots[1], 4, 10}}));
        QVERIFY(f.stock(10005, "2026-04-03", {{c, depots[1], 6, 0}}));
        // Saved last but dated before the issue: the chain ends with the movement of 04-03, not
        // with the one entered last. In date order the stock runs 4, 6, 0.
        QVERIFY(f.stock(10002, "2026-04-02", {{c, depots[1], 2, 8}}));
        const qint64 gone = f.stock(10002, "2026-04-01", {{empty, depots[1], 1, 1}});
        QVERIFY(gone);
        QCOMPARE(f.undo(gone, true).state, 1);
        f.service.stop();
        {
            store::Db db(f.dbPath);
            // The indexes go before the columns, because SQLite refuses to drop a column that an
            // index still uses.
            db.exec("DROP INDEX ledger_move_chain");
            db.exec("DROP INDEX ledger_move_recent");
            db.exec("ALTER TABLE ledger_move DROP COLUMN recent");
            // The older form of the index, which does not name the dropped column.
            db.exec("CREATE INDEX ledger_move_chain ON ledger_move (account_id, commodity_id, "
                    "depot_id, move_date, doc_id, line_id, qty, cost, at_average, own_cost)");
            for (const char* column : {"last_date", "last_doc", "last_line"})
                db.exec(std::string("ALTER TABLE ledger_stock DROP COLUMN ") + column);
            // Without its version row the module counts as not yet migrated, so the next start
            // runs the migration.
            db.exec("DELETE FROM schema_versions WHERE module = 'ledger_chain'");
        }
        QVERIFY2(f.service.start(), qPrintable(f.service.error()));
        QCOMPARE(QString::fromStdString(f.differenceFromFullRecomputation()), QString());
        // Stock 0 at 0.00 (last with stock 6 at 18.00): the next issue takes 3.00 a unit.
        const qint64 sale = f.stock(10005, "2026-04-04", {{c, depots[1], 1, 0}});
        QVERIFY(sale);
        // The two receipts brought 6 units for 18.00, so a unit costs 3.00 even though none is
        // left. This issue takes the stock to -1, and the receipt after it starts from there.
        QCOMPARE(f.lineCost(sale), 300LL);
        QVERIFY(f.stock(10002, "2026-04-05", {{c, depots[1], 3, 12}}));
        // The first movement of a chain that was empty when the migration ran.
        QVERIFY(f.stock(10002, "2026-04-05", {{empty, depots[1], 2, 5}}));
        QCOMPARE(QString::fromStdString(f.differenceFromFullRecomputation()), QString());
    }

    // The same with transfers between the warehouses (edited and deleted too) and cost
    // adjustments mixed in: a transfer's cost follows its source's chain into the target's.
    void transfersAndAdjustmentsEqualFullRecomputation_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {3u, 11u, 2027u})
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
    void transfersAndAdjustmentsEqualFullRecomputation() {
        QFETCH(unsigned, seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const qint64 goods[2] = {f.commodity("移丙" + std::to_string(seed)),
                                 f.commodity("移丁" + std::to_string(seed))};
        auto randomDate = [&] {
            return QString("2026-06-%1").arg(1 + pick(28), 2, 10, QChar('0')).toStdString();
        };
        auto qty = [&] { return (1 + pick(2000)) / 100.0; };
        // The kind decides which list is filled: `moves` for 10007, `adjusts` for 10010. The other
        // stays empty, so an edit can loop over both.
        struct Doc {
            int kind;
            std::string date;
            std::vector<LedgerFixture::TLine> moves;
            std::vector<LedgerFixture::CLine> adjusts;
        };
        // Holds transfers and adjustments only. Receipts are not kept, so no later step edits or
        // deletes them.
        std::map<qint64, Doc> alive;
        int transfersBooked = 0;
        for (int step = 0; step < 60; ++step) {
            int what = pick(10);
            // An edit or a delete needs a document to pick; while there is none, the step books a
            // receipt instead.
            if (what >= 7 && alive.empty())
                what = 0; // nothing to edit or delete yet
            std::string action;
            Reply r;
            if (what <= 2) {
                const LedgerFixture::Line l{goods[pick(2)], depots[pick(2)], qty(),
                                            (1 + pick(5000)) / 100.0};
                action = "receipt";
                // A receipt must be accepted, so its reply is checked here and kept out of `r`,
                // which the check for refused transfers reads below.
                const Reply in =
                    f.saveStock(LedgerFixture::stockPayload(10002, 0, randomDate(), supplier, {l}));
                QVERIFY2(in.state == 1, in.mess.c_str());
            } else if (what <= 5) {
                Doc d{10007, randomDate(), {}, {}};
                for (int n = 1 + pick(2); n > 0; --n) {
                    const int from = pick(2);
                    // `1 - from` makes the target the other warehouse, so a line never moves goods
                    // onto themselves.
                    d.moves.push_back({goods[pick(2)], depots[from], depots[1 - from], qty()});
                }
                action = "transfer on " + d.date;
                r = f.saveTransfer(LedgerFixture::transferPayload(0, d.date, d.moves));
                // A refused transfer is not an error here: it is left out of `alive`, and the
                // comparison below then shows whether the refusal left the ledger unchanged in its
                // sums.
                if (r.state == 1) {
                    alive[r.val.value("SR_ID", 0LL)] = d;
                    ++transfersBooked;
                }
            } else if (what == 6) {
                Doc d{10010, randomDate(), {}, {}};
                // From -20.00 to 20.00, zero included. An adjustment must be accepted whatever its
                // sign and whatever the stock.
                d.adjusts.push_back({goods[pick(2)], depots[pick(2)], (pick(4001) - 2000) / 100.0});
                action = "adjustment on " + d.date;
                r = f.saveCost(LedgerFixture::costPayload(0, d.date, d.adjusts));
                QVERIFY2(r.state == 1, (action + ": " + r.mess).c_str());
                alive[r.val.value("SR_ID", 0LL)] = d;
            } else if (what <= 8) {
                auto it = std::next(alive.begin(), pick(static_cast<int>(alive.size())));
                Doc d = it->second;
                if (pick(2) == 0)
                    d.date = randomDate();
                // Only quantities change; items and warehouses stay, so an edited transfer keeps
                // its direction.
                for (auto& m : d.moves)
                    m.qty = qty();
                for (auto& a : d.adjusts)
                    a.amount = (pick(4001) - 2000) / 100.0;
                action = "edit " + std::to_string(it->first);
                r = d.kind == 10007
                        ? f.saveTransfer(LedgerFixture::transferPayload(it->first, d.date, d.moves))
                        : f.saveCost(LedgerFixture::costPayload(it->first, d.date, d.adjusts));
                // The stored copy follows only an accepted edit. A refusal is tolerated for a
                // transfer, while an adjustment must go through.
                if (r.state == 1)
                    it->second = d;
                else
                    QVERIFY2(d.kind == 10007, (action + ": " + r.mess).c_str());
            } else {
                auto it = std::next(alive.begin(), pick(static_cast<int>(alive.size())));
                action = "delete " + std::to_string(it->first);
                r = f.undo(it->first, true);
                // Deleting a transfer must succeed even if the goods it brought have since left
                // the target.
                QVERIFY2(r.state == 1, (action + ": " + r.mess).c_str());
                alive.erase(it);
            }
            // A transfer may be refused only for want of stock in its source.
            if (r.state == 0 && !r.mess.empty())
                QVERIFY2(r.mess.find("库存不足") != std::string::npos,
                         (action + ": " + r.mess).c_str());
            const std::string diff = f.differenceFromFullRecomputation();
            QVERIFY2(diff.empty(),
                     ("step " + std::to_string(step) + " (" + action + "): " + diff).c_str());
        }
        // Refused transfers leave nothing to compare, so at least four must have been booked for
        // the run to count. Edits are not counted.
        QVERIFY(transfersBooked > 3);
    }
};

QTEST_GUILESS_MAIN(TestLedgerProperty)
#include "tst_ledger_property.moc"
