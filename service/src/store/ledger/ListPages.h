#pragma once
// History lists read in pages of documents in list order (date, then id). Each page is one
// statement that seeks past the last document of the page before, read in a snapshot of its
// own and written out only after it: a reader that held the store while a long list crawls to a
// slow client would keep the write-ahead log from starting over, and every read and write of
// every account would slow down as the log grows. A document saved while the list goes out is
// in it or not by where it sorts, never twice.
#include "store/Db.h"
#include "store/ReportRows.h"
#include "store/RowWriter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace store::ledger {

// The list-order key of the last document of a page.
struct PageKey {
    std::string date;
    std::int64_t id = 0;
};

// How a list pages: the columns of its order key and its direction.
struct PageOrder {
    const char* dateColumn;
    const char* idColumn;
    bool newestFirst = false;
    std::int64_t size = 200;
};

// Appends to q the seek past `after` (when there is one). It must come before any other bound
// of the date column: of two bounds on one side the store starts its index walk at the first,
// and a page that walks from a range's end over every page before it makes the list quadratic.
void AddSeek(reports::Query& q, const PageOrder& order, const std::optional<PageKey>& after);
// Appends to q the order and the page's limit.
void AddPage(reports::Query& q, const PageOrder& order);

// Reads the list page by page: `read` runs inside the page's snapshot with the key to seek
// past, returns how many documents its statement gave and sets `last` to the key of the last
// of them; `write` then writes the page's rows. Stops after a short page, or with false once
// the receiver stopped taking rows.
bool ReadInPages(
    Db& db, RowStream& rows, const PageOrder& order,
    const std::function<std::int64_t(const std::optional<PageKey>& after, PageKey& last)>& read,
    const std::function<void()>& write);

// Runs q and hands each of its rows to `each`.
void EachRow(Db& db, const reports::Query& q, const std::function<void(const Stmt& row)>& each);
// Runs `select`, whose one parameter is the account, over the rows of the page's documents
// (`ids`) in the order of their documents and then `seq`; `alias` names the table of those two
// columns in a join.
void EachRowOfPage(Db& db, const std::string& select, std::int64_t account,
                   const std::vector<std::int64_t>& ids,
                   const std::function<void(const Stmt& row)>& each, const std::string& alias = "");
// Whether `text` holds `part`; every text holds an empty part (no search asked for).
bool HoldsText(std::string_view text, std::string_view part);

// A page of a list: its rows in list order and where each document's row stands.
template <class Row> struct Page {
    std::vector<Row> rows;
    std::vector<std::int64_t> ids;
    std::unordered_map<std::int64_t, std::size_t> at;

    Row& of(std::int64_t id) { return rows[at.at(id)]; }
    void add(std::int64_t id, Row&& row) {
        at[id] = rows.size();
        ids.push_back(id);
        rows.push_back(std::move(row));
    }
    void clear() {
        rows.clear();
        ids.clear();
        at.clear();
    }
};

// What a list does with its pages; each list keeps only its own columns.
template <class Row> struct PageWalk {
    // The page's statement past `after`. It selects the order key first: the document's id,
    // then its date.
    std::function<reports::Query(const std::optional<PageKey>& after)> query;
    // Fills a row from the statement; false leaves the document out of the list.
    std::function<bool(const Stmt& s, Row& row)> read;
    // When set: completes the rows of a page that has some (their lines, in one statement).
    std::function<void(Page<Row>& page)> complete;
    std::function<void(const Row& row)> write;
};

template <class Row>
bool WalkPages(Db& db, RowStream& rows, const PageOrder& order, const PageWalk<Row>& walk) {
    Page<Row> page;
    const auto read = [&](const std::optional<PageKey>& after, PageKey& last) {
        page.clear();
        std::int64_t got = 0;
        EachRow(db, walk.query(after), [&](const Stmt& s) {
            ++got;
            last = {s.text(1), s.integer(0)};
            Row row;
            if (walk.read(s, row))
                page.add(s.integer(0), std::move(row));
        });
        if (walk.complete && !page.rows.empty())
            walk.complete(page);
        return got;
    };
    const auto write = [&] {
        for (const Row& row : page.rows)
            walk.write(row);
    };
    return ReadInPages(db, rows, order, read, write);
}

// The names of partners and staff, each read once for a whole list; "" for none.
class PartnerNameMap {
public:
    PartnerNameMap(Db& db, std::int64_t account) : db_(db), account_(account) {}
    const std::string& operator()(std::int64_t id);

private:
    Db& db_;
    std::int64_t account_;
    std::map<std::int64_t, std::string> names_;
};

// The current names of the account's warehouses, read once for a whole list: a renamed
// warehouse shows under its new name, an unknown one as "".
class DepotNameMap {
public:
    DepotNameMap(Db& db, std::int64_t account);
    const std::string& operator()(std::int64_t depot) const;
    // The names of the warehouses in first-seen order, joined by commas.
    std::string joined(const std::vector<std::int64_t>& depots) const;

private:
    std::map<std::int64_t, std::string> names_;
};

} // namespace store::ledger
