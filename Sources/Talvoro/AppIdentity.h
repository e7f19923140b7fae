#pragma once

#include <string>
#include <string_view>

namespace talvoro {

// Who the application is to the system: the identifier that names its user defaults, login
// item and log subsystem, its name, and the version it was built as.
struct AppIdentity {
    static constexpr std::string_view kIdentifier = "com.ostrelbimna.talvoro";
    static constexpr std::string_view kName = "Talvoro";

    // The build's version, "0" when the build was given none.
    static std::string buildVersion();
};

}  // namespace talvoro
