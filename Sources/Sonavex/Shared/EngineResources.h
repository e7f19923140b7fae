#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Where the engine finds the data files installed with the program (lexicons, phrase tables):
// one place, so that tests and embedding programs can point it at a folder of their own.
namespace sonavex::EngineResources {

// "<name>.<extension>" beside the program or in its "Resources" folder, or, once setLocation
// chose a folder, in that folder or its "Resources" folder only; none when there is no such file.
std::optional<std::filesystem::path> resource(std::string_view name, std::string_view extension);

// Looks for resources in the folder instead of the program's; none goes back to the program's.
// Safe to call from any thread.
void setLocation(std::optional<std::filesystem::path> folder);

}  // namespace sonavex::EngineResources
