#pragma once

// Texts for the front-end benchmarks: words picked from a pool by a fixed sequence, so every run
// reads the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// `count` words of the pool, picked by a fixed linear congruential sequence.
inline std::vector<std::string> pickedWords(std::size_t count,
                                            const std::vector<std::string>& pool) {
    std::vector<std::string> chosen;
    std::uint32_t state = 1;
    for (std::size_t index = 0; index < count; ++index) {
        state = state * 1664525u + 1013904223u;
        chosen.push_back(pool[(state >> 8) % pool.size()]);
    }
    return chosen;
}

// The words joined by single spaces.
inline std::string spaceJoined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += text.empty() ? word : " " + word;
    }
    return text;
}

}  // namespace bench
