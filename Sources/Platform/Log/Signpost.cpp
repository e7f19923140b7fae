/*
 * Stores a signposter's two names by moving them in, while constructing an interval ignores both
 * arguments.
 */
#include "Platform/Log/Signpost.h"

#include <utility>

namespace platform::log {

Signposter::Signposter(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

SignpostInterval::SignpostInterval(const Signposter&, std::string_view) {}

}  // namespace platform::log
