#pragma once
// The middle of a benchmark's runs.
#include <algorithm>
#include <vector>

namespace bench {

// The median of the runs (the upper one of an even count); 0 without runs.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
