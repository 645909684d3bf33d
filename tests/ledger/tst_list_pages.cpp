// The history lists over more documents than one page of the service's reading: every document
// once, in the list's order, across page ends that fall among documents of the same date, and
// the filters the service applies to each page's rows.
#include "HistoryDocuments.h"
#include "store/ledger/ListPages.h"

#include <map>
#include <set>

namespace {

// 150 documents a day: a page of 200 ends among the documents of one date.
constexpr int kDocuments = 450;

// Reads an id through its text, so a number and a numeric string compare alike. An empty text
// gives 0; text that is not a number makes stoll throw.
qint64 IdOf(const Json& row, const std::string& key) {
    const std::string t = wire::ValueText(row.is_object() && row.contains(key) ? row[key] : Json());
    return t.empty() ? 0 : std::stoll(t);
}

} // namespace

// The documents are booked once in initTestCase and the tests only read them, so the tests do not
// depend on their order.
class TestListPages : public QObject {
    Q_OBJECT
    LedgerFixture f;
    // Made after the fixture has started, hence a pointer rather than a plain member.
    std::unique_ptr<history::HistoryBook> book;
    std::map<std::string, history::ListCall> calls;

    // A refused call gives a null value and an empty list gives an empty array. Callers check
    // is_array() first, so a failure cannot pass for a result of no rows.
    Json list(const history::ListCall& c, const Json& query) {
        const Reply r = f.call(c.op, wire::DumpCompact(query));
        return r.state == 1 && r.val.is_array() ? r.val : Json();
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        book = std::make_unique<history::HistoryBook>(f);
        // Documents 0 to 149 fall on the first day, 150 to 299 on the second and 300 to 449 on the
        // third. Pages of 200 thus end 50 documents into the second day and 100 into the third.
        QVERIFY2(book->fill(kDocuments, [](int i) { return history::Day(i / 150); }, {}),
                 book->error.c_str());
        // The range of Day(0) to Day(9) covers all three days, so the date filter drops none of
        // the documents.
        for (const history::ListCall& c : history::ListCalls(history::Day(0), history::Day(9)))
            calls[c.name] = c;
    }
    void cleanupTestCase() { f.service.stop(); }

    void everyDocumentOnceInOrder_data() {
        QTest::addColumn<QString>("name");
        for (const std::string& n : history::ListNames())
            QTest::newRow(n.c_str()) << QString::fromStdString(n);
    }
    void everyDocumentOnceInOrder() {
        QFETCH(QString, name);
        // at() throws on an unknown name, where [] would add an empty call and query nothing.
        const history::ListCall& c = calls.at(name.toStdString());
        std::set<qint64> expected(book->ids[c.name].begin(), book->ids[c.name].end());
        if (c.name == "stock")
            expected.insert(book->ids["opening"].front()); // a receipt too
        // Guards the expectation itself: an id listed twice in the book would shrink the set and
        // hide a missing row.
        QCOMPARE(int(expected.size()), c.name == "stock" ? kDocuments + 1 : kDocuments);
        const Json rows = list(c, c.query);
        QVERIFY2(rows.is_array(), c.op.c_str());
        // Together with the two checks in the loop this proves the sets equal: as many rows as
        // expected, each one expected and none twice.
        QCOMPARE(rows.size(), expected.size());
        std::set<qint64> seen;
        for (size_t i = 0; i < rows.size(); ++i) {
            const qint64 id = IdOf(rows[i], c.idKey);
            QVERIFY2(expected.count(id), qPrintable(QString("row %1: id %2").arg(i).arg(id)));
            QVERIFY2(seen.insert(id).second,
                     qPrintable(QString("row %1: id %2 twice").arg(i).arg(id)));
            if (i == 0)
                continue;
            const auto key = [&](size_t at) {
                // Date first, then id, so documents of one date must follow the id in the same
                // direction as the dates. Equal keys fail too, as the comparison is strict.
                return std::make_pair(wire::ValueText(rows[at][c.dateKey]),
                                      IdOf(rows[at], c.idKey));
            };
            const bool ordered = c.newestFirst ? key(i - 1) > key(i) : key(i - 1) < key(i);
            QVERIFY2(ordered, qPrintable(QString("row %1 out of order").arg(i)));
        }
    }

    // Filters the service applies to a page's rows after reading them: rows from every page.
    void filtersOverPages_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Counted from document 0, every twentieth of 450 gives 0, 20, up to 440, which is 23;
        // every fiftieth gives 0, 50, up to 400, which is 9. Matches therefore lie on every page.
        QTest::addColumn<int>("rows");
        // Every twentieth document is of the first customer.
        QTest::newRow("write-offs of a customer") << "writeoffs"
                                                  << "CustID"
                                                  << "customer" << 23;
        QTest::newRow("receipts of a customer") << "receipts"
                                                << "CustID"
                                                << "customer" << 23;
        QTest::newRow("invoices of a customer") << "invoices"
                                                << "CustID"
                                                << "customer" << 23;
        // Every fiftieth line is of the first item.
        QTest::newRow("transfers of an item") << "transfers"
                                              << "CmmdtID"
                                              << "item" << 9;
        QTest::newRow("cost adjustments of an item") << "costs"
                                                     << "CmmdtID"
                                                     << "item" << 9;
        QTest::newRow("counts of an item") << "takestock"
                                           << "CmmdtID"
                                           << "item" << 9;
        QTest::newRow("sales orders of a customer") << "orders"
                                                    << "CustID"
                                                    << "customer" << 23;
        // No match must still be answered with an empty array, after all pages have been read, and
        // not with a refusal.
        QTest::newRow("receipts by a number nobody has") << "receipts"
                                                         << "Code"
                                                         << "无此单号" << 0;
    }
    void filtersOverPages() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, rows);
        const history::ListCall& c = calls.at(name.toStdString());
        Json q = c.query;
        // "customer" and "item" stand for the first customer and the first item of the book; any
        // other value is sent as it is.
        if (value == "customer")
            q[key.toStdString()] = book->customers.front();
        else if (value == "item")
            q[key.toStdString()] = std::to_string(book->items.front());
        else
            q[key.toStdString()] = value.toStdString();
        const Json got = list(c, q);
        QVERIFY2(got.is_array(), c.op.c_str());
        QCOMPARE(int(got.size()), rows);
    }

    // A page after the first starts its index walk at the seek, not at the end of the list's
    // date range: otherwise every page walks over all the pages before it.
    void pageWalkStartsAtTheSeek_data() {
        QTest::addColumn<bool>("newestFirst");
        QTest::newRow("newest first") << true;
        QTest::newRow("oldest first") << false;
    }
    void pageWalkStartsAtTheSeek() {
        QFETCH(bool, newestFirst);
        const store::ledger::PageOrder order{"doc_date", "doc_id", newestFirst};
        store::reports::Query q;
        // SQLite then returns the plan as rows and does not run the query itself.
        q.sql("EXPLAIN QUERY PLAN SELECT doc_id FROM ledger_doc WHERE account_id = ? AND family "
              "= 'stock'")
            .val(f.account);
        // Text and values are added in step, because the placeholders are bound by position:
        // account, seek, then the two dates. The page's order comes last, after all conditions.
        store::ledger::AddSeek(q, order, store::ledger::PageKey{history::Day(4), 1});
        // This range could bound the index walk as well, which is what the test must tell apart
        // from the seek.
        q.sql(" AND doc_date >= ? AND doc_date <= ?").val(history::Day(0)).val(history::Day(9));
        store::ledger::AddPage(q, order);
        store::Db db(f.dbPath);
        store::Stmt s(db, q.text());
        q.bindTo(s);
        std::string plan;
        // The fourth column of a plan row holds its description.
        while (s.step())
            plan += s.text(3) + "\n";
        // SQLite names the bound it uses on the index. Newest first walks down from the seek, so
        // it shows as `<`; oldest first walks up and shows `>`. A plan bounded by doc_date alone
        // has neither text.
        QVERIFY2(plan.find(newestFirst ? "(doc_date,doc_id)<" : "(doc_date,doc_id)>") !=
                     std::string::npos,
                 plan.c_str());
    }
};

QTEST_GUILESS_MAIN(TestListPages)
#include "tst_list_pages.moc"
