#pragma once

// Reports a figure measured once per round as its smallest, median and largest value, so that
// one run shows how far the rounds spread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The middle value, or the mean of the two middle values of an even count; `values` must not
// be empty.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline void reportSpread(benchmark::State& state, const std::string& name,
                         std::vector<double> values) {
    if (values.empty()) {
        return;
    }
    const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
    state.counters[name + "_min"] = *smallest;
    state.counters[name + "_max"] = *largest;
    state.counters[name + "_median"] = median(std::move(values));
}

}  // namespace bench
