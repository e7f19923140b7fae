#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

// Named system controls, answered from the host facts (Platform/System/HostFacts.h):
// "machdep.cpu.brand_string" is the processor brand and "hw.model" the hardware model, as
// text; "sysctl.proc_translated" is 1 when the process runs translated and 0 when it runs
// natively, as a 32-bit integer. Unknown names, and facts the host does not tell, give
// nothing.
std::optional<std::string> systemControlString(std::string_view name);
std::optional<std::int32_t> systemControlInt32(std::string_view name);

}  // namespace platform::system
