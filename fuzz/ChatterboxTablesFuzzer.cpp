// Feeds arbitrary bytes as a Chatterbox safetensors file, through a real file as the loaders
// hand it over, to both of its readers: the embedding tables and a voice's conditioning. Each
// gives tables whose values number rows × cols or fails with the malformed-asset error or the
// JSON parser's; a voice that fits the models is then whole: its prompt features two mel rows
// per prompt token and its speaker embedding 192 values.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/Chatterbox/Assets/ChatterboxTables.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

namespace {

using sonavex::ChatterboxError;
using sonavex::ChatterboxTables;

bool whole(const ChatterboxTables::Table& table) {
    return table.rows >= 0 && table.cols >= 0 &&
           static_cast<std::int64_t>(table.values.size()) == table.rows * table.cols;
}

// Tables of the sizes the models take; validate reads only their sizes.
ChatterboxTables fittingTables() {
    const auto table = [](std::int64_t rows) {
        return ChatterboxTables::Table{rows, sonavex::ChatterboxConstants::hiddenSize, {}};
    };
    ChatterboxTables tables;
    tables.textEmb = table(sonavex::ChatterboxConstants::textVocabSize);
    tables.speechEmb = table(sonavex::ChatterboxConstants::outputVocabSize);
    tables.textPos = table(256);
    tables.speechPos = table(sonavex::ChatterboxConstants::maxContext);
    return tables;
}

template <typename Read>
void readTablesOrRefuse(Read read) {
    try {
        read();
    } catch (const ChatterboxError& error) {
        FUZZ_REQUIRE(error.errorCase() == ChatterboxError::Case::malformedAsset);
    } catch (const platform::json::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzFolder().write("fuzz.safetensors", fuzzText(data, size));
    readTablesOrRefuse([&] {
        const auto tables = ChatterboxTables::load(file);
        FUZZ_REQUIRE(whole(tables.textEmb) && whole(tables.speechEmb) && whole(tables.textPos) &&
                     whole(tables.speechPos));
    });
    readTablesOrRefuse([&] {
        const auto voice = ChatterboxTables::loadVoice(file);
        FUZZ_REQUIRE(whole(voice.condEmb) && whole(voice.promptFeat));
        try {
            ChatterboxTables::validate(fittingTables(), voice);
        } catch (const ChatterboxError& error) {
            FUZZ_REQUIRE(error.errorCase() == ChatterboxError::Case::malformedAsset);
            return;
        }
        FUZZ_REQUIRE(voice.promptFeat.values.size() == voice.promptTokens.size() * 2 * 80);
        FUZZ_REQUIRE(voice.embedding.size() == 192);
        FUZZ_REQUIRE(voice.condEmb.cols == sonavex::ChatterboxConstants::hiddenSize);
    });
    return 0;
}
