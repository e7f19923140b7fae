#pragma once

#include <string>
#include <vector>

#include "Platform/System/UUID.h"

namespace talvoro::kit {

// What one learning step changed, so that it can be told to the user and undone.
struct LearnedChange {
    // An alias added to an entry that already existed.
    struct Alias {
        platform::system::UUID entryID;
        // That entry's term.
        std::string term;
        // The alias added.
        std::string alias;

        bool operator==(const Alias&) const = default;
    };

    // The identifiers of the vocabulary entries created, and their terms as written.
    std::vector<platform::system::UUID> insertedEntries;
    std::vector<std::string> insertedTerms;
    std::vector<Alias> aliases;
    // One readable line per entry created or alias added, in the order of the changes:
    // “Kubernetes” (heard “cooper netties”).
    std::vector<std::string> descriptions;

    // Whether nothing was created and no alias added.
    bool isEmpty() const { return insertedEntries.empty() && aliases.empty(); }

    bool operator==(const LearnedChange&) const = default;
};

}  // namespace talvoro::kit
