#pragma once

// Reports a figure measured once per round as its smallest, median and largest value, so that
// one run shows how far the rounds spread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

inline void reportSpread(benchmark::State& state, const std::string& name,
                         std::vector<double> values) {
    if (values.empty()) {
        return;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_median"] = median;
    state.counters[name + "_max"] = values.back();
}

}  // namespace bench
