/*
 * Reads long lists by key instead of by offset: each statement continues after the last order key
 * already read. ReadInPages alternates a read inside a snapshot with a write outside it and
 * carries that key from round to round, while AddSeek and AddPage give the statement its matching
 * condition, order and limit. The name maps turn ids into text for the rows.
 */
#include "ListPages.h"

#include "LedgerInternal.h"

namespace store::ledger {

void AddSeek(reports::Query& q, const PageOrder& order, const std::optional<PageKey>& after) {
    const std::string key = std::string("(") + order.dateColumn + ", " + order.idColumn + ")";
    // The pair compares by date first and by id only on equal dates: newest first, after (d, 7),
    // the row (d, 6) still comes and (d, 8) does not.
    if (after)
        q.sql(" AND " + key + (order.newestFirst ? " < (?, ?)" : " > (?, ?)"))
            .val(after->date)
            .val(after->id);
}

void AddPage(reports::Query& q, const PageOrder& order) {
    // Both columns turn together, or the order would no longer match the seek's comparison.
    const char* dir = order.newestFirst ? " DESC" : "";
    q.sql(std::string(" ORDER BY ") + order.dateColumn + dir + ", " + order.idColumn + dir +
          " LIMIT ?")
        .val(order.size);
}

bool ReadInPages(
    Db& db, RowStream& rows, const PageOrder& order,
    const std::function<std::int64_t(const std::optional<PageKey>& after, PageKey& last)>& read,
    const std::function<void()>& write) {
    std::optional<PageKey> after;
    for (;;) {
        PageKey last;
        std::int64_t got = 0;
        {
            ReadSnapshot snapshot(db);
            got = read(after, last);
        }
        write();
        if (!rows.done())
            return false;
        // A full page may also be the last: 400 documents at size 200 take a third read, which
        // gives 0 and ends the loop.
        if (got < order.size)
            return true;
        after = std::move(last);
    }
}

void EachRow(Db& db, const reports::Query& q, const std::function<void(const Stmt& row)>& each) {
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step())
        each(s);
}

void EachRowOfPage(Db& db, const std::string& select, std::int64_t account,
                   const std::vector<std::int64_t>& ids,
                   const std::function<void(const Stmt& row)>& each, const std::string& alias) {
    reports::Query q;
    // The account is bound before the ids because its placeholder stands in `select`, ahead of the
    // list.
    q.sql(select).val(account).in(alias + "doc_id", ids);
    q.sql(" ORDER BY " + alias + "doc_id, " + alias + "seq");
    EachRow(db, q, each);
}

bool HoldsText(std::string_view text, std::string_view part) {
    return part.empty() || text.find(part) != std::string_view::npos;
}

const std::string& PartnerNameMap::operator()(std::int64_t id) {
    auto it = names_.find(id);
    if (it == names_.end())
        it = names_.emplace(id, NameOfPartner(db_, account_, id)).first;
    return it->second;
}

DepotNameMap::DepotNameMap(Db& db, std::int64_t account) {
    Stmt d(db, "SELECT d_ID, d_dname FROM depot WHERE UserCode = ?");
    d.bind(1, account);
    while (d.step())
        names_[d.integer(0)] = d.text(1);
}

const std::string& DepotNameMap::operator()(std::int64_t depot) const {
    // Static, since the returned reference must outlive the call.
    static const std::string none;
    const auto it = names_.find(depot);
    return it == names_.end() ? none : it->second;
}

std::string DepotNameMap::joined(const std::vector<std::int64_t>& depots) const {
    return JoinFirstSeen(depots, *this);
}

} // namespace store::ledger
