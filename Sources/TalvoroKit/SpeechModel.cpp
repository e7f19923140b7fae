/*
 * Answers questions about the speech models from one constant table: names, engine version,
 * repository and whether the model runs here. The accessors look up the row for the held case, and
 * the folder, download check and disk size build on what they return. Parsing a stored name
 * searches the same table, so writing a model as JSON and reading it back agree. Removing
 * downloads goes over the models' cache folders and reports the space freed.
 */
#include "TalvoroKit/SpeechModel.h"

#include <array>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetExportModels.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"

namespace talvoro::kit {
namespace {

// The views point at string literals, so what the accessors hand out stays valid for the whole
// run.
struct Facts {
    SpeechModel::Case model;
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view detail;
    sonavex::AsrModelVersion version;
    sonavex::Repo repo;
    // Empty when the model runs here.
    std::string_view unavailableReason;
};

// Each model is described as what it is here, where Parakeet v3 is the newest that runs: the
// sizes are those of the exports' files this platform downloads.
constexpr std::array<Facts, 3> facts{{
    {SpeechModel::ultra, "ultra", "Parakeet Ultra",
     "Most accurate. English and 24 other languages. About 630 MB.",
     sonavex::AsrModelVersion::ultra, sonavex::Repo::parakeetUltra,
     "Not available on this computer: no runtime here runs its published form."},
    {SpeechModel::v3, "v3", "Parakeet v3", "English and 24 other European languages. About 670 MB.",
     sonavex::AsrModelVersion::v3, sonavex::Repo::parakeetV3Onnx, ""},
    {SpeechModel::v2, "v2", "Parakeet v2", "English only. About 660 MB.",
     sonavex::AsrModelVersion::v2, sonavex::Repo::parakeetV2Onnx, ""},
}};

constexpr std::array<SpeechModel, 3> cases{SpeechModel::ultra, SpeechModel::v3, SpeechModel::v2};

const Facts& factsOf(SpeechModel::Case model) {
    // The case's number is the index, so the rows of facts must stand in the order the enum
    // declares its cases, and a new case needs a row at its place.
    return facts[static_cast<std::size_t>(model)];
}

}  // namespace

std::span<const SpeechModel> SpeechModel::allCases() {
    return cases;
}

std::optional<SpeechModel> SpeechModel::fromRawValue(std::string_view rawValue) {
    for (const auto& entry : facts) {
        // The match is exact, letter case included: "v3" is found, "V3" gives no model.
        if (entry.rawValue == rawValue) {
            return SpeechModel(entry.model);
        }
    }
    return std::nullopt;
}

std::string_view SpeechModel::rawValue() const {
    return factsOf(value_).rawValue;
}

std::string_view SpeechModel::displayName() const {
    return factsOf(value_).displayName;
}

std::string_view SpeechModel::detail() const {
    return factsOf(value_).detail;
}

sonavex::AsrModelVersion SpeechModel::asrVersion() const {
    return factsOf(value_).version;
}

sonavex::Repo SpeechModel::repo() const {
    return factsOf(value_).repo;
}

bool SpeechModel::isAvailable() const {
    return unavailableReason().empty();
}

std::string_view SpeechModel::unavailableReason() const {
    return factsOf(value_).unavailableReason;
}

SpeechModel SpeechModel::runsAs() const {
    // Ultra has a reason text and so runs as v3, while v2 has none and stays v2. The v3 row must
    // keep its reason empty, or the fallback would itself be unavailable.
    return isAvailable() ? *this : SpeechModel(v3);
}

std::filesystem::path SpeechModel::cacheDirectory() const {
    return sonavex::MLModelConfigurationUtils::defaultModelsDirectory(repo());
}

bool SpeechModel::isDownloaded() const {
    const auto onnxExport = sonavex::onnxExport(asrVersion());
    // A version without an export counts as not downloaded, whatever its folder holds.
    return onnxExport && sonavex::ParakeetExportModels::filesExist(cacheDirectory(), *onnxExport);
}

std::int64_t SpeechModel::bytesOnDisk() const {
    return directorySize(cacheDirectory());
}

std::int64_t SpeechModel::removeDownloads(SpeechModel except) {
    std::int64_t freed = 0;
    for (const SpeechModel model : allCases()) {
        if (model == except) {
            continue;
        }
        const auto folder = model.cacheDirectory();
        // Measured before the removal, since afterwards there is nothing left to measure. A folder
        // that is missing or takes no space gives 0 and is skipped.
        const std::int64_t size = directorySize(folder);
        if (size <= 0) {
            continue;
        }
        try {
            platform::files::removeItem(folder);
            // Reached only when the removal did not throw, so the total never includes a folder
            // whose removal failed.
            freed += size;
        } catch (const std::exception&) {
            // A folder that stays counts nothing; the others are still worth freeing.
        }
    }
    return freed;
}

std::int64_t SpeechModel::directorySize(const std::filesystem::path& folder) {
    auto enumerator = platform::files::DirectoryEnumerator::make(folder);
    if (!enumerator) {
        return 0;
    }
    std::int64_t total = 0;
    while (const auto item = enumerator->next()) {
        try {
            // Adds the space allocated on disk, not the file's length; an item that reports no
            // allocated size adds 0.
            total += platform::files::attributesOfItem(*item).allocatedSize.value_or(0);
        } catch (const std::exception&) {
            // An item that vanished or cannot be read counts nothing.
        }
    }
    return total;
}

void to_json(platform::json::OrderedValue& json, const SpeechModel& model) {
    json = std::string(model.rawValue());
}

// The ordered and the plain JSON value are separate types, so each needs its own overload; both
// write the raw name.
void to_json(platform::json::Value& json, const SpeechModel& model) {
    json = std::string(model.rawValue());
}

void from_json(const platform::json::Value& json, SpeechModel& model) {
    // Throws when the value is not a string; as with an unknown name below, the target is then
    // left unchanged.
    const auto text = json.get<std::string>();
    const auto parsed = SpeechModel::fromRawValue(text);
    if (!parsed) {
        throw platform::json::Value::other_error::create(
            501, "\"" + text + "\" names no speech model", &json);
    }
    model = *parsed;
}

}  // namespace talvoro::kit
