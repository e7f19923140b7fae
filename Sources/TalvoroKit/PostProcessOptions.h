#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TalvoroKit/Replacement.h"

namespace talvoro::kit {

// The options of one text post-processing call, taken from the user's settings.
struct PostProcessOptions {
    PostProcessOptions() = default;
    PostProcessOptions(bool britishSpelling, std::vector<Replacement> replacements,
                       std::vector<std::string> protectedTerms)
        : britishSpelling(britishSpelling),
          replacements(std::move(replacements)),
          protectedTerms(std::move(protectedTerms)) {}

    // Convert to British spelling when the text looks English.
    bool britishSpelling = false;
    // The user's rules, applied in list order.
    std::vector<Replacement> replacements;
    // The terms of the user's vocabulary, shielded from every rewriting.
    std::vector<std::string> protectedTerms;

    bool operator==(const PostProcessOptions&) const = default;
};

}  // namespace talvoro::kit
