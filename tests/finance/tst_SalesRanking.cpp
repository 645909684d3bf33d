// The sales ranking's figures from stored ledger rows written straight into the tables: fee
// shares only of documents that carry a fee, returns netted out, lines without a movement,
// warehouses, commodity and customer filters, another account's and an earlier period's rows
// left out. Each case runs on two accounts holding the same documents, one where the sales
// documents lie together and one where they lie among many other documents, so that both ways
// the report reads its lines must give the same figures.
#include "../ledger/LedgerFixture.h"
#include "store/FinanceReports.h"

#include <QtTest>

#include <cmath>

using store::reports::FinanceReportFilter;
using store::reports::FinanceReportKind;

// Checks the ranking against a small ledger whose totals can be worked out by hand. The rows go in
// once, before the first case, and the cases only read them, so they can run in any order. Each
// data row becomes a filter, the report for that filter is run for both accounts in turn, and its
// JSON is flattened to one line of text to compare with the expected line. The two accounts share
// one database and differ only in the documents put between the sales, so one expected text serves
// both.
class TestSalesRanking : public QObject {
    Q_OBJECT
    LedgerFixture f;
    // Two accounts with the same documents; the second has purchases between its sales.
    const std::int64_t accounts[2] = {7101, 7102};

    // Quantities, amounts and costs are stored as integers with four decimals, so 20 becomes
    // 200000. Rounding rather than truncating keeps a binary fraction from losing its last unit.
    static std::int64_t Scaled(double v) { return std::llround(v * 10000); }

    // Ids of an account's own rows (commodity and partner ids are unique over the store).
    static std::int64_t Id(std::int64_t account, int n) { return account * 1000 + n; }

    // Writes one account's goods, customers and documents. The expected texts in figures_data are
    // sums over these rows, so any changed quantity, amount, cost or fee must be worked through
    // there too.
    void writeAccount(store::Db& db, std::int64_t account, bool spread) {
        store::Stmt c(db, "INSERT INTO cmmdt (UserCode, c_ID, c_PID, c_Code, c_Name, c_Type, "
                          "c_Tag, c_UnitsBase) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // Commodity 3 is sold but no longer stored.
        const std::tuple<int, const char*, const char*, const char*> goods[] = {
            {1, "可乐", "饮料", "夏季,热卖"}, {2, "薯片", "零食", ""}};
        for (const auto& [n, name, type, tag] : goods) {
            c.reset();
            c.bind(1, account).bind(2, Id(account, n)).bind(3, Id(account, n));
            c.bind(4, "C" + std::to_string(n)).bind(5, name).bind(6, type).bind(7, tag);
            c.bind(8, "瓶").run();
        }
        // The customer row refers to this group by its id written as text, and the group filter in
        // figures passes the same text.
        store::Stmt g(db, "INSERT INTO t_custgroup (UserCode, CG_ID, CG_Name) VALUES (?, ?, ?)");
        g.bind(1, account).bind(2, Id(account, 9)).bind(3, "东区").run();
        store::Stmt p(db, "INSERT INTO t_customer (UserCode, CU_ID, CU_Name, CU_Type, CU_Group) "
                          "VALUES (?, ?, ?, ?, ?)");
        p.bind(1, account).bind(2, Id(account, 501)).bind(3, "街口客户").bind(4, "零售");
        p.bind(5, std::to_string(Id(account, 9))).run();
        p.reset();
        p.bind(1, account).bind(2, Id(account, 502)).bind(3, "批发客户").bind(4, "批发");
        // This customer has no group, which leaves an empty cell in its expected row.
        p.bind(5, "").run();

        store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                          "code, doc_date, partner_id, head) VALUES (?, ?, 'stock', ?, ?, ?, ?, "
                          "?, ?)");
        store::Stmt l(db, "INSERT INTO ledger_line (account_id, line_id, doc_id, seq, "
                          "commodity_id, depot_id, qty, amount, body) VALUES (?, ?, ?, ?, ?, ?, "
                          "?, ?, ?)");
        store::Stmt m(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                          "depot_id, move_date, qty, cost, at_average, own_cost) VALUES (?, ?, ?, "
                          "?, ?, ?, ?, ?, 1, 0)");
        struct Line {
            int commodity, depot;
            double qty, amount;
            const char* body;
            bool moved;
            double cost;
        };
        // Document and line ids count up from the account's base, 7101001 onwards for the first
        // account. Fewer than 1000 of each must be written, or they would run into the second
        // account's range.
        std::int64_t doc = Id(account, 0), line = Id(account, 0);
        // Stores one document with its lines and movements. Quantities and amounts are passed
        // positive for returns too, while costs come already signed: -8 for goods sold, 4 for
        // goods taken back.
        auto put = [&](int kind, const char* date, int partner, const char* head,
                       std::vector<Line> lines) {
            ++doc;
            d.reset();
            d.bind(1, account).bind(2, doc).bind(3, kind).bind(4, kind);
            d.bind(5, "D" + std::to_string(doc)).bind(6, date).bind(7, Id(account, partner));
            d.bind(8, head).run();
            int seq = 0;
            for (const Line& x : lines) {
                ++line;
                l.reset();
                l.bind(1, account).bind(2, line).bind(3, doc).bind(4, ++seq);
                l.bind(5, Id(account, x.commodity)).bind(6, x.depot).bind(7, Scaled(x.qty));
                l.bind(8, Scaled(x.amount)).bind(9, x.body).run();
                // The ledger line stays without a movement row, so its amount has no cost to set
                // against it.
                if (!x.moved)
                    continue;
                m.reset();
                m.bind(1, account).bind(2, line).bind(3, doc).bind(4, Id(account, x.commodity));
                // The movement carries the direction that the line lacks: a return (10006) is
                // stored as a positive quantity, a sale as a negative one.
                m.bind(5, x.depot).bind(6, date).bind(7, Scaled(kind == 10006 ? x.qty : -x.qty));
                m.bind(8, Scaled(x.cost)).run();
            }
        };
        // Does nothing unless spread is set. Otherwise each call adds ten purchases dated inside
        // the period and naming customer 501 and commodity 1, so a report that failed to tell them
        // from sales would show wrong figures.
        auto padding = [&] {
            for (int i = 0; spread && i < 10; ++i)
                put(10002, "2026-06-01", 501, "{\"SR_Fre\":0}",
                    {{1, 1, 10, 100, "{\"SRE_Fre\":0}", true, 40}});
        };
        // Before the period.
        put(10005, "2026-05-31", 501, "{\"SR_Fre\":0}", {{1, 1, 1, 10, "{}", true, -4}});
        padding();
        // A fee of 3 shared 2 and 1.
        put(10005, "2026-06-01", 501, "{\"SR_Fre\":3,\"SR_Node\":\"\"}",
            {{1, 1, 2, 20, "{\"SRE_Fre\":2}", true, -8},
             {2, 2, 1, 10, "{\"SRE_Fre\":1}", true, -4}});
        padding();
        // No fee at the head: the share a line names does not count. A line without movement.
        put(10005, "2026-06-02", 502, "{\"SR_Fre\":0}",
            {{1, 1, 3, 36, "{\"SRE_Fre\":5}", true, -12}, {3, 1, 1, 7, "{}", false, 0}});
        padding();
        // A return with its fee share.
        put(10006, "2026-06-03", 501, "{\"SR_Fre\":1}",
            {{1, 1, 1, 10, "{\"SRE_Fre\":1}", true, 4}});
        padding();
    }

    // Runs the report on its own connection and joins the pieces it hands over, since the JSON can
    // only be parsed whole. An empty array gives an empty string.
    QString ranking(std::int64_t account, FinanceReportFilter filter) {
        store::Db db(f.dbPath);
        std::string text;
        store::reports::WriteFinanceReport(db, account, FinanceReportKind::SellRanking, filter,
                                           [&text](std::string_view piece) {
                                               text.append(piece);
                                               return true;
                                           });
        const Json rows = Json::parse(text);
        QStringList out;
        for (const Json& r : rows) {
            QStringList cells;
            // One key list serves both rankings, because a key missing from a row is skipped. A
            // key present with an empty string still adds a cell, which shows as two spaces in a
            // row.
            for (const char* k : {"商品名称", "客户名称", "圈子", "客户类别", "销售笔数", "数量",
                                  "金额", "成本", "费用分摊", "毛利", "毛利率"})
                if (r.contains(k))
                    cells << QString::fromStdString(r[k].is_string() ? r[k].get<std::string>()
                                                                     : wire::DumpCompact(r[k]));
            out << cells.join(' ');
        }
        return out.join(" | ");
    }

private slots:
    // The fixture must be up before its database is opened, and the commit must come before the
    // cases, which read through other connections.
    void initTestCase() {
        QVERIFY(f.start());
        store::Db db(f.dbPath);
        store::Transaction tx(db);
        writeAccount(db, accounts[0], false);
        writeAccount(db, accounts[1], true);
        tx.commit();
    }

    void figures_data() {
        QTest::addColumn<bool>("byCustomer");
        QTest::addColumn<int>("id"); // commodity or partner number; 0 = all
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("tagOrGroup");
        QTest::addColumn<int>("depot"); // the caller's only warehouse; 0 = all
        QTest::addColumn<QString>("expected");
        // Cola: quantity 2 + 3 - 1 = 4, amount 20 + 36 - 10 = 46, cost 8 + 12 - 4 = 16, fee 2 + 0
        // - 1 = 1, profit 46 - 16 - 1 = 29, and 29 / 46 gives 63.04 percent.
        const QString cola = "可乐 4 46 16 1 29 63.04", crisps = "薯片 1 10 4 1 5 50";
        QTest::newRow("by commodity") << false << 0 << ""
                                      << "" << 0 << cola + " | " + crisps;
        QTest::newRow("one commodity") << false << 1 << ""
                                       << "" << 0 << cola;
        // Nothing is listed for commodity 3, yet its amount of 7 still counts for the customer who
        // bought it.
        QTest::newRow("a sold commodity no longer stored") << false << 3 << ""
                                                           << "" << 0 << "";
        QTest::newRow("a category") << false << 0 << "零食"
                                    << "" << 0 << crisps;
        QTest::newRow("a tag") << false << 0 << ""
                               << "热卖" << 0 << cola;
        // Tags are matched whole between the commas, so a fragment finds nothing.
        QTest::newRow("part of a tag") << false << 0 << ""
                                       << "热" << 0 << "";
        QTest::newRow("one warehouse") << false << 0 << ""
                                       << "" << 1 << cola;
        QTest::newRow("the other warehouse") << false << 0 << ""
                                             << "" << 2 << crisps;
        // Retail: amount 20 + 10 - 10 = 20, cost 8 + 4 - 4 = 8, fee 3 - 1 = 2; the return does not
        // raise the count of 1. Wholesale: amount 36 + 7 = 43, cost 12, profit 31.
        const QString retail = "街口客户 东区 零售 1 20 8 2 10 50",
                      wholesale = "批发客户  批发 1 43 12 0 31 72.09";
        // The order is part of the expectation: the customer with the larger figures comes first.
        QTest::newRow("by customer") << true << 0 << ""
                                     << "" << 0 << wholesale + " | " + retail;
        QTest::newRow("one customer") << true << 501 << ""
                                      << "" << 0 << retail;
        QTest::newRow("a customer category") << true << 0 << "批发"
                                             << "" << 0 << wholesale;
        QTest::newRow("a customer group") << true << 0 << ""
                                          << "group" << 0 << retail;
        // Only the crisps line of the first sale lies in warehouse 2, so the customer keeps that
        // line's share of the fee, 1 of 3: 10 - 4 - 1 = 5.
        QTest::newRow("customers in one warehouse")
            << true << 0 << ""
            << "" << 2 << "街口客户 东区 零售 1 10 4 1 5 50";
    }
    void figures() {
        QFETCH(bool, byCustomer);
        QFETCH(int, id);
        QFETCH(QString, category);
        QFETCH(QString, tagOrGroup);
        QFETCH(int, depot);
        QFETCH(QString, expected);
        // A failed comparison leaves the function, so the second account is checked only once the
        // first has matched.
        for (const std::int64_t account : accounts) {
            FinanceReportFilter filter;
            filter.fromDate = "2026-06-01";
            filter.byCustomer = byCustomer;
            if (byCustomer) {
                filter.partner = id ? Id(account, id) : 0;
                filter.partnerCategory = category.toStdString();
                // The column's text serves only as a flag here, since the group id differs between
                // the accounts and cannot stand in the data row.
                filter.group = tagOrGroup.isEmpty() ? "" : std::to_string(Id(account, 9));
            } else {
                filter.commodity = id ? Id(account, id) : 0;
                if (!category.isEmpty())
                    filter.categories = {category.toStdString()};
                filter.tag = tagOrGroup.toStdString();
            }
            if (depot)
                filter.allowedDepots = {depot};
            QCOMPARE(ranking(account, filter), expected);
        }
    }
};

// The test needs no GUI, so a plain core application runs it. The moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSalesRanking)
#include "tst_SalesRanking.moc"
