#pragma once

// Counts the distinct storages of the arrays a model is handed, for benchmarks that show their
// inputs are made once and reused.

#include <array>
#include <cstddef>

namespace bench {

struct DistinctStorages {
    std::array<const void*, 8> seen{};
    std::size_t count = 0;

    void note(const void* storage) {
        for (std::size_t i = 0; i < count; ++i) {
            if (seen[i] == storage) {
                return;
            }
        }
        if (count < seen.size()) {
            seen[count++] = storage;
        }
    }
};

}  // namespace bench
