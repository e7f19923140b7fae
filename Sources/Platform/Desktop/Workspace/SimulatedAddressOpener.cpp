/*
 * Decides from the scheme alone whether an address would open, and files it under opened or
 * refused without launching anything. Schemes are lower-cased both when a handler is removed and
 * when an address is checked, so the two always compare alike. One mutex guards the set and both
 * records.
 */
#include "Platform/Desktop/Workspace/SimulatedAddressOpener.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace platform::workspace {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for non-ASCII bytes.
std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The scheme of an address ("https" of "https://example.com"), lower-cased; none when it
// does not begin with one (a letter, then letters, digits, "+", "-" or ".", then ":").
std::optional<std::string> schemeOf(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        std::isalpha(static_cast<unsigned char>(address[0])) == 0) {
        return std::nullopt;
    }
    const auto scheme = address.substr(0, colon);
    const bool wellFormed = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' ||
               c == '.';
    });
    return wellFormed ? std::optional(lowercased(scheme)) : std::nullopt;
}

}  // namespace

bool SimulatedAddressOpener::open(std::string_view address) {
    const std::lock_guard lock(mutex_);
    const auto scheme = schemeOf(address);
    // An address without a valid scheme is refused just like one whose handler was removed; the
    // text is recorded as given, not lower-cased.
    if (!scheme || unhandled_.contains(*scheme)) {
        refused_.emplace_back(address);
        return false;
    }
    opened_.emplace_back(address);
    return true;
}

void SimulatedAddressOpener::removeHandler(std::string scheme) {
    const std::lock_guard lock(mutex_);
    // Removing the same scheme twice changes nothing, and addresses recorded earlier stay where
    // they are.
    unhandled_.insert(lowercased(scheme));
}

// Returns a copy made under the lock, so the caller can read it while other threads go on opening.
std::vector<std::string> SimulatedAddressOpener::opened() const {
    const std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<std::string> SimulatedAddressOpener::refused() const {
    const std::lock_guard lock(mutex_);
    return refused_;
}

}  // namespace platform::workspace
