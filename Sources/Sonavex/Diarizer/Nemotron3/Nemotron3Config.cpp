/*
 * Turns a fixed table of named geometries into configuration values, derives frame counts and
 * durations from them, and refuses settings the buffers cannot work with. The table is expanded
 * once into full configurations, which the named accessors pick by position and the lookup picks
 * by name, each handing out a copy. Neither building nor looking up a configuration checks it;
 * that happens when validate() is called, which reports through the wording object defined here.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"

#include <array>
#include <string>
#include <tuple>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

// One line of the preset table. String views keep the table a compile-time constant; build() turns
// the file name into an owned string.
struct PresetRow {
    std::string_view name;
    int chunkLen;
    int chunkRightContext;
    int fifoLen;
    int spkcacheLen;
    int spkcacheUpdatePeriod;
    std::string_view modelFileName;
    bool splitGraph;
};

// In lookup order; the first nine are the static presets.
constexpr std::array<PresetRow, 15> presetRows{{
    {"offline", 340, 40, 40, 264, 300, "Nemotron3Diarizer_offline.mlmodelc", false},
    {"low", 9, 4, 264, 264, 222, "Nemotron3Diarizer_low.mlmodelc", false},
    {"verylow", 6, 2, 264, 264, 222, "Nemotron3Diarizer_verylow.mlmodelc", false},
    {"ultra", 3, 1, 264, 264, 222, "Nemotron3Diarizer_ultra.mlmodelc", false},
    {"fast", 9, 4, 40, 264, 40, "Nemotron3Diarizer_fast.mlmodelc", false},
    {"fast24", 24, 4, 40, 264, 40, "Nemotron3Diarizer_fast24.mlmodelc", false},
    {"fast32", 32, 4, 40, 264, 40, "Nemotron3Diarizer_fast32.mlmodelc", false},
    {"fast128", 128, 4, 40, 264, 40, "Nemotron3Diarizer_fast128.mlmodelc", false},
    {"efficient", 48, 4, 264, 264, 222, "Nemotron3Diarizer_efficient.mlmodelc", false},
    {"fast32-split", 32, 4, 40, 264, 40, "Nemotron3Diarizer_s32_split.mlmodelc", true},
    {"fast32-split-w8a8", 32, 4, 40, 264, 40, "Nemotron3Diarizer_s32_split_w8a8.mlmodelc", true},
    {"c128-split", 128, 4, 40, 264, 40, "Nemotron3Diarizer_c128_split.mlmodelc", true},
    {"c128-split-w8a8", 128, 4, 40, 264, 40, "Nemotron3Diarizer_c128_split_w8a8.mlmodelc", true},
    {"c192-split", 192, 4, 40, 264, 40, "Nemotron3Diarizer_c192_split.mlmodelc", true},
    {"c256-split", 256, 4, 40, 264, 40, "Nemotron3Diarizer_c256_split.mlmodelc", true},
}};

Nemotron3Config build(const PresetRow& row) {
    // The table has no column for the left context because each preset uses 0. Settings that
    // make() does not take, such as the score thresholds and boosts, keep their defaults from the
    // header.
    return Nemotron3Config::make(row.chunkLen, 0, row.chunkRightContext, row.fifoLen,
                                 row.spkcacheLen, row.spkcacheUpdatePeriod,
                                 std::string(row.modelFileName), row.splitGraph);
}

// The expanded table, made on the first call and shared afterwards. Entry i comes from row i of
// presetRows, which the accessors and the name lookup both rely on.
const std::array<Nemotron3Config, presetRows.size()>& presets() {
    static const auto built = [] {
        std::array<Nemotron3Config, presetRows.size()> configs;
        for (std::size_t i = 0; i < presetRows.size(); ++i) {
            configs[i] = build(presetRows[i]);
        }
        return configs;
    }();
    return built;
}

constexpr std::string_view int8Suffix = "-int8";
constexpr std::string_view compiledExtension = ".mlmodelc";

// Every ".mlmodelc" of the name preceded by `marks` copies of "_int8".
std::string withInt8Marks(const std::string& fileName, std::size_t marks) {
    // With two marks "a.mlmodelc" becomes "a_int8_int8.mlmodelc"; with none the name comes back
    // unchanged.
    std::string inserted;
    for (std::size_t i = 0; i < marks; ++i) {
        inserted += "_int8";
    }
    std::string result;
    std::size_t from = 0;
    for (auto at = fileName.find(compiledExtension); at != std::string::npos;
         at = fileName.find(compiledExtension, from)) {
        result.append(fileName, from, at - from);
        result += inserted;
        result += compiledExtension;
        // The search resumes behind the extension just written, so the loop moves forward and
        // handles each occurrence once.
        from = at + compiledExtension.size();
    }
    // Adds what follows the last extension, or the whole name when it holds none.
    result.append(fileName, from);
    return result;
}

// Words each refusal of a configuration the diarizer cannot run.
struct Refusal {
    // The minimum picks the wording: a value of 0 against a minimum of 1 reads "must be at least
    // 1, not 0", while a minimum of 0 reads "must not be negative".
    Nemotron3Error operator()(const ConfigChecks::OutOfRange& fault) const {
        const std::string rule = fault.minimum == 0
                                     ? "must not be negative"
                                     : "must be at least " + std::to_string(fault.minimum);
        return Nemotron3Error::invalidState(std::string(fault.field) + " " + rule + ", not " +
                                            std::to_string(fault.value));
    }
    Nemotron3Error operator()(const ConfigChecks::NotFinite& fault) const {
        return Nemotron3Error::invalidState(std::string(fault.field) + " must be finite");
    }
};

}  // namespace

// Stores the values as given, without any check. The three neighbouring context and length counts
// are plain ints, so arguments passed in the wrong order still compile.
Nemotron3Config Nemotron3Config::make(int chunkLen, int chunkLeftContext, int chunkRightContext,
                                      int fifoLen, int spkcacheLen, int spkcacheUpdatePeriod,
                                      std::string modelFileName, bool splitGraph) {
    Nemotron3Config config;
    config.chunkLen = chunkLen;
    config.chunkLeftContext = chunkLeftContext;
    config.chunkRightContext = chunkRightContext;
    config.fifoLen = fifoLen;
    config.spkcacheLen = spkcacheLen;
    config.spkcacheUpdatePeriod = spkcacheUpdatePeriod;
    config.modelFileName = std::move(modelFileName);
    config.splitGraph = splitGraph;
    return config;
}

Nemotron3Config Nemotron3Config::offline() {
    // The accessors from here on use fixed positions, so a row inserted or moved among the first
    // nine of presetRows would silently give them another geometry. New rows belong after those
    // nine.
    return presets()[0];
}
Nemotron3Config Nemotron3Config::low() {
    return presets()[1];
}
Nemotron3Config Nemotron3Config::veryLow() {
    return presets()[2];
}
Nemotron3Config Nemotron3Config::ultraLow() {
    return presets()[3];
}
Nemotron3Config Nemotron3Config::fast() {
    return presets()[4];
}
Nemotron3Config Nemotron3Config::fast24() {
    return presets()[5];
}
Nemotron3Config Nemotron3Config::fast32() {
    return presets()[6];
}
Nemotron3Config Nemotron3Config::fast128() {
    return presets()[7];
}
Nemotron3Config Nemotron3Config::efficient() {
    return presets()[8];
}

std::optional<Nemotron3Config> Nemotron3Config::preset(std::string_view name) {
    // Peeled off in a loop rather than by recursion, so that any number of suffixes is safe.
    std::size_t marks = 0;
    std::string_view base = name;
    // For "fast-int8-int8" this leaves the base "fast" and two marks. A name made only of suffixes
    // ends up empty and matches no row.
    while (base.ends_with(int8Suffix)) {
        base.remove_suffix(int8Suffix.size());
        ++marks;
    }
    for (std::size_t i = 0; i < presetRows.size(); ++i) {
        if (presetRows[i].name == base) {
            // A copy, so renaming its model file leaves the shared table as it was.
            auto config = presets()[i];
            config.modelFileName = withInt8Marks(config.modelFileName, marks);
            return config;
        }
    }
    return std::nullopt;
}

std::int64_t Nemotron3Config::chunkEncFrames() const {
    // Widening the first operand makes the whole sum 64-bit, so large int settings cannot overflow
    // it. The offline preset gives 340 + 0 + 40 = 380 frames.
    return std::int64_t{chunkLen} + chunkLeftContext + chunkRightContext;
}

std::int64_t Nemotron3Config::chunkMelFrames() const {
    return chunkEncFrames() * subsamplingFactor;
}

std::int64_t Nemotron3Config::packedFrames() const {
    // For the offline preset this is 264 + 40 + 380 = 684 rows.
    return std::int64_t{spkcacheLen} + fifoLen + chunkEncFrames();
}

std::string Nemotron3Config::hubSubdirectory() const {
    return splitGraph ? "split" : "monolithic/v2";
}

double Nemotron3Config::chunkSeconds() const {
    // A mel frame lasts 0.01 s, so the offline core of 340 encoder frames covers 340 × 8 × 0.01 =
    // 27.2 s.
    return static_cast<double>(chunkLen) * subsamplingFactor * 0.01;
}

double Nemotron3Config::latencySeconds() const {
    // The left context is left out because it lies before the core's start. The "low" preset gives
    // (9 + 4) × 8 × 0.01 = 1.04 s.
    return static_cast<double>(std::int64_t{chunkLen} + chunkRightContext) * subsamplingFactor *
           0.01;
}

void Nemotron3Config::validate() const {
    // The order of the entries decides which bad setting is named first. The first entry also
    // fixes the tuple type that the bare braces after it convert to. Negative counts are refused
    // here, before the sum below, where one could otherwise hide an oversized buffer.
    for (const auto& [name, value, least] :
         {std::tuple{"chunkLen", chunkLen, 1},
          {"chunkLeftContext", chunkLeftContext, 0},
          {"chunkRightContext", chunkRightContext, 0},
          {"fifoLen", fifoLen, 0},
          {"spkcacheLen", spkcacheLen, 0},
          {"spkcacheUpdatePeriod", spkcacheUpdatePeriod, 0},
          {"spkcacheSilFramesPerSpk", spkcacheSilFramesPerSpk, 0}}) {
        ConfigChecks::requireAtLeast(value, least, name, Refusal{});
    }
    for (const auto& [name, value] : {std::pair{"predScoreThreshold", predScoreThreshold},
                                      {"scoresBoostLatest", scoresBoostLatest},
                                      {"strongBoostRate", strongBoostRate},
                                      {"weakBoostRate", weakBoostRate},
                                      {"minPosScoresRate", minPosScoresRate}}) {
        ConfigChecks::requireFinite(value, name, Refusal{});
    }
    // Every frame a compression can see, silence slots included, must have a position below
    // maxIndex for every speaker; this also keeps every buffer small.
    const std::int64_t frames =
        std::int64_t{spkcacheLen} + fifoLen + chunkEncFrames() + spkcacheSilFramesPerSpk;
    // The offline preset totals 264 + 40 + 380 + 1 = 685 frames, or 5480 positions over 8
    // speakers. The largest total that passes is 12499 frames (99992 positions); 12500 would give
    // 100000 and is refused. The message gets the same 12499 from its integer division.
    ConfigChecks::require(frames * numSpeakers < maxIndex, [&] {
        return Nemotron3Error::invalidState(
            "the chunk, FIFO, silence slots and speaker cache total " + std::to_string(frames) +
            " frames, more than " + std::to_string(maxIndex / numSpeakers) +
            " fit the cache compression");
    });
}

}  // namespace sonavex
