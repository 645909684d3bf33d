#pragma once
// What the home desktop keeps and reads: each user's role board, and the figures behind the
// desktop's counters and charts.
#include "Db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

void SetUserBoard(Db& db, std::int64_t accountId, std::int64_t userId, const std::string& board);
std::optional<std::string> UserBoard(Db& db, std::int64_t accountId, std::int64_t userId);

// One counter: the number of documents or partners it counts and their open amount (scaled by
// 10^4).
struct HomeCounter {
    std::int64_t count = 0;
    std::int64_t amount = 0;
};

// The figure behind a counter code T1..T11 for the account on the given day ("YYYY-MM-DD").
// Figures come from the stored documents; with none stored they are zero. With upTo set, only
// the documents dated up to that day count (the figure as it stood then, for the trend; the
// stock warnings have no history and stay as they are now).
HomeCounter HomeCounterFigure(Db& db, std::int64_t accountId, const std::string& code,
                              const std::string& today, const std::string& upTo = {});

// Daily values (scaled by 10^4) of a chart code C1..C5 for the given days, oldest first.
std::vector<std::int64_t> HomeChartFigures(Db& db, std::int64_t accountId, const std::string& code,
                                           const std::vector<std::string>& days);

} // namespace store
