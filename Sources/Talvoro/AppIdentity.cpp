/*
 * Turns the version macro set at build time into text, with a fallback when it is empty.
 */
#include "Talvoro/AppIdentity.h"

#ifndef TALVORO_BUILD_VERSION
#define TALVORO_BUILD_VERSION ""
#endif

namespace talvoro {

std::string AppIdentity::buildVersion() {
    constexpr std::string_view version = TALVORO_BUILD_VERSION;
    return version.empty() ? std::string("0") : std::string(version);
}

}  // namespace talvoro
