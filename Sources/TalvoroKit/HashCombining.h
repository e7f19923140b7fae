#pragma once

#include <cstddef>
#include <functional>

namespace talvoro::kit {

// Folds the hash of `value` into `seed`, so that a record's hash depends on its fields and on
// their order.
template <typename Value>
void combineHash(std::size_t& seed, const Value& value) {
    seed ^= std::hash<Value>()(value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

}  // namespace talvoro::kit
