// Feeds arbitrary bytes as a user defaults domain file: every read gives a value or none,
// and a change rewrites the file as a JSON object holding the change, no more than a few times
// larger than what was there, with an unreadable file set aside beside it byte for byte.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"

using platform::defaults::UserDefaults;
namespace files = platform::files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::system::ScopedStandardFoldersOverride folders{fuzzFolder().path()};
    files::removeItemIfPresent(UserDefaults::folder());
    files::createDirectory(UserDefaults::folder());
    auto defaults = UserDefaults::standard("com.example.fuzz");
    const auto bytes = fuzzText(data, size);
    files::writeAtomically(defaults.filePath(), bytes);

    for (const char* key : {"a", "text", "number", "date", "data", "boolean", ""}) {
        (void)defaults.text(key);
        (void)defaults.number(key);
        (void)defaults.date(key);
        (void)defaults.data(key);
        (void)defaults.boolean(key);
    }
    defaults.setBoolean("fuzzed", true);

    const auto written = files::readContents(defaults.filePath());
    FUZZ_REQUIRE(written.size() <= 8 * size + 4096);
    FUZZ_REQUIRE(platform::json::Value::parse(written).is_object());
    FUZZ_REQUIRE(defaults.boolean("fuzzed") == true);
    const auto setAside = UserDefaults::folder() / "com.example.fuzz.unreadable.json";
    if (files::fileExists(setAside)) {
        FUZZ_REQUIRE(files::readContents(setAside) == bytes);
    }
    return 0;
}
