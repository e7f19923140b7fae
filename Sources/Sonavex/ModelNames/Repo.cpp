/*
 * Holds one constant table that ties each hub entry to its identifier, cache folder and place on
 * the hub, and answers the lookups from it. An enumeration value is used directly as the row
 * index, which a compile-time check of the row order makes possible. Texts are returned as views:
 * most point into the table's literals, while folder names point into an array computed once from
 * the table on first use. Whether an entry is a whole repository or a folder inside one shows in
 * its two remote columns, which are filled or left empty together.
 */
#include "Sonavex/ModelNames/Repo.h"

#include <array>
#include <cstddef>
#include <string>

namespace sonavex {

namespace {

// The diarizer's loaders are built against the files of this commit, so it does not follow
// "main".
constexpr std::string_view diarizerRevision = "5d7c2e4a91b83f06c2e8d4a7b19f350e6ad2c841";

struct Entry {
    Repo repo;
    std::string_view rawValue;
    // Empty where the folder is the name with every "-coreml" removed; the fixed names keep
    // the folders that existing caches of those entries already use.
    std::string_view fixedFolderName;
    // Both empty where the entry is a whole hub repository named by its raw value.
    std::string_view remotePath;
    // Kept apart from the raw value because it cannot always be cut from it: the raw value ending
    // in "/2240ms" belongs to the folder "nemotron_coreml_2240ms".
    std::string_view subPath;
};

// A new row must yield a cache folder that no other row has, or two entries would share files.
// Where the fixed folder is empty, the raw value also decides the folder, so changing that text
// moves the cache as well.
constexpr std::array<Entry, 52> entries{{
    {Repo::selvane, "Brintel/sel-vane-coreml", "", "", ""},
    {Repo::vad, "Brintel/silero-vad-coreml", "", "", ""},
    {Repo::doveTone, "Brintel/dovetone-coreml", "", "", ""},
    {Repo::parakeetV3, "Brintel/parakeet-tdt-0.6b-v3-coreml", "", "", ""},
    {Repo::parakeetVellix, "Brintel/parakeet-vellix-coreml", "", "", ""},
    {Repo::parakeetUltra, "Brintel/parakeet-ultra-coreml", "", "", ""},
    {Repo::quorin2, "Brintel/quorin-2-coreml", "", "", ""},
    {Repo::parakeetV2, "Brintel/parakeet-tdt-0.6b-v2-coreml", "", "", ""},
    {Repo::parakeetCtc110m, "Brintel/parakeet-ctc-110m-coreml", "parakeet-ctc-110m-coreml", "", ""},
    {Repo::parakeetCtc06b, "Brintel/parakeet-ctc-0.6b-coreml", "parakeet-ctc-0.6b-coreml", "", ""},
    {Repo::senseVoiceSmall, "Brintel/sensevoice-small-coreml", "", "", ""},
    {Repo::campPlus, "Brintel/campplus-coreml", "", "", ""},
    {Repo::fsmnVad, "Brintel/fsmn-vad-coreml", "", "", ""},
    {Repo::paraformerLargeZh, "Brintel/paraformer-large-zh-coreml", "", "", ""},
    {Repo::parakeetJa, "Brintel/parakeet-0.6b-ja-coreml", "parakeet-ja", "", ""},
    {Repo::parakeetEou160, "Brintel/parakeet-realtime-eou-120m-coreml/160ms",
     "parakeet-eou-streaming/160ms", "Brintel/parakeet-realtime-eou-120m-coreml", "160ms"},
    {Repo::parakeetEou320, "Brintel/parakeet-realtime-eou-120m-coreml/320ms",
     "parakeet-eou-streaming/320ms", "Brintel/parakeet-realtime-eou-120m-coreml", "320ms"},
    {Repo::parakeetEou1280, "Brintel/parakeet-realtime-eou-120m-coreml/1280ms",
     "parakeet-eou-streaming/1280ms", "Brintel/parakeet-realtime-eou-120m-coreml", "1280ms"},
    // The English streaming entries are named by chunk length, but the repository's folders
    // carry a longer name.
    {Repo::nemotronStreaming2240, "Brintel/nemotron-speech-streaming-en-0.6b-coreml/2240ms",
     "nemotron-streaming/2240ms", "Brintel/nemotron-speech-streaming-en-0.6b-coreml",
     "nemotron_coreml_2240ms"},
    {Repo::nemotronStreaming1120, "Brintel/nemotron-speech-streaming-en-0.6b-coreml/1120ms",
     "nemotron-streaming/1120ms", "Brintel/nemotron-speech-streaming-en-0.6b-coreml",
     "nemotron_coreml_1120ms"},
    {Repo::nemotronStreaming560, "Brintel/nemotron-speech-streaming-en-0.6b-coreml/560ms",
     "nemotron-streaming/560ms", "Brintel/nemotron-speech-streaming-en-0.6b-coreml",
     "nemotron_coreml_560ms"},
    {Repo::parakeetUnified, "Brintel/parakeet-unified-en-0.6b-coreml", "", "", ""},
    // The hub name ends in "-CoreML", which the folder rule would leave in place.
    {Repo::nemotronMultilingual, "Brintel/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML",
     "nemotron-multilingual", "", ""},
    {Repo::diarizer, "Brintel/speaker-diarization-coreml", "", "", ""},
    // The plain Kokoro entry and its Neural Engine packs share a hub repository but not a
    // cache folder.
    {Repo::kokoro, "Brintel/kokoro-82m-coreml", "kokoro", "", ""},
    {Repo::rovizeRud, "Brintel/kokoro-82m-coreml/ANE", "kokoro-82m-coreml/ANE",
     "Brintel/kokoro-82m-coreml", "ANE"},
    {Repo::rovizeRudZh, "Brintel/kokoro-82m-coreml/ANE-zh", "kokoro-82m-coreml/ANE-zh",
     "Brintel/kokoro-82m-coreml", "ANE-zh"},
    {Repo::rovizeRudJa, "Brintel/kokoro-82m-coreml/ANE-ja", "kokoro-82m-coreml/ANE-ja",
     "Brintel/kokoro-82m-coreml", "ANE-ja"},
    {Repo::sortformer, "Brintel/diar-streaming-sortformer-coreml", "sortformer", "", ""},
    {Repo::nemotron3Diarization, "Brintel/nemotron-3-diarization-coreml", "", "", ""},
    {Repo::lseendAmi, "Brintel/ls-eend-coreml/optimized/ami", "ls-eend/ami",
     "Brintel/ls-eend-coreml", "optimized/ami"},
    {Repo::lseendCallHome, "Brintel/ls-eend-coreml/optimized/ch", "ls-eend/ch",
     "Brintel/ls-eend-coreml", "optimized/ch"},
    {Repo::lseendDihard2, "Brintel/ls-eend-coreml/optimized/dih2", "ls-eend/dih2",
     "Brintel/ls-eend-coreml", "optimized/dih2"},
    {Repo::lseendDihard3, "Brintel/ls-eend-coreml/optimized/dih3", "ls-eend/dih3",
     "Brintel/ls-eend-coreml", "optimized/dih3"},
    {Repo::pocketTts, "Brintel/pocket-tts-coreml", "", "", ""},
    {Repo::multilingualG2p, "Brintel/charsiu-g2p-byt5-coreml", "", "", ""},
    {Repo::parakeetTdtCtc110m, "Brintel/parakeet-tdt-ctc-110m-coreml", "parakeet-tdt-ctc-110m", "",
     ""},
    {Repo::cohereTranscribeCoreml, "Brintel/cohere-transcribe-03-2026-coreml/q8",
     "cohere-transcribe/q8", "Brintel/cohere-transcribe-03-2026-coreml", "q8"},
    {Repo::canary1bV2, "Brintel/canary-1b-v2-coreml", "", "", ""},
    {Repo::styletts2, "Brintel/StyleTTS-2-coreml/iteration_3/compiled", "styletts2",
     "Brintel/StyleTTS-2-coreml", "iteration_3/compiled"},
    {Repo::supertonic3, "Brintel/supertonic-3-coreml", "supertonic-3", "", ""},
    {Repo::neuTts, "Brintel/neutts-2e-coreml", "", "", ""},
    {Repo::luxtts, "Brintel/luxtts-coreml", "", "", ""},
    {Repo::tessaroMicro, "Brintel/tessaro-v2-coreml/micro", "tessaro-v2-coreml/micro",
     "Brintel/tessaro-v2-coreml", "micro"},
    {Repo::tessaroNano, "Brintel/tessaro-v2-coreml/nano", "tessaro-v2-coreml/nano",
     "Brintel/tessaro-v2-coreml", "nano"},
    {Repo::corvinaInt8, "Brintel/corvina-8m-coreml/int8", "corvina-8m-coreml/int8",
     "Brintel/corvina-8m-coreml", "int8"},
    {Repo::corvinaFp32, "Brintel/corvina-8m-coreml/fp32", "corvina-8m-coreml/fp32",
     "Brintel/corvina-8m-coreml", "fp32"},
    {Repo::chatterbox, "Brintel/chatterbox-multilingual-coreml", "", "", ""},
    {Repo::chatterboxNano, "Brintel/chatterbox-nano-coreml", "", "", ""},
    // The public ONNX exports of the dictation models and the keyword spotter's CTC model.
    {Repo::parakeetV2Onnx, "istupakov/parakeet-tdt-0.6b-v2-onnx", "", "", ""},
    {Repo::parakeetV3Onnx, "istupakov/parakeet-tdt-0.6b-v3-onnx", "", "", ""},
    {Repo::parakeetCtc06bOnnx, "istupakov/parakeet-ctc-0.6b-onnx", "", "", ""},
}};

// Lookups index the table by case, so its rows must follow the enumeration.
constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (static_cast<std::size_t>(entries[index].repo) != index) {
            return false;
        }
    }
    return true;
}
// A row out of place stops the build. So does a size raised without its row, because the missing
// row is zero-filled and then carries the first case at a later index. The size is not compared
// with the enumeration, so a case added at the end needs both its row here and a size one larger.
static_assert(rowsFollowDeclarationOrder());

constexpr std::array<Repo, entries.size()> casesInOrder() {
    std::array<Repo, entries.size()> cases{};
    for (std::size_t index = 0; index < entries.size(); ++index) {
        cases[index] = entries[index].repo;
    }
    return cases;
}

// Taken from the table, so the list of cases has the same order and length as the rows and needs
// no upkeep of its own.
constexpr std::array<Repo, entries.size()> repoCases = casesInOrder();

// The value must be a declared case, since the index is not checked: Repo::vad, the second case,
// reads row 1.
const Entry& entry(Repo repo) {
    return entries[static_cast<std::size_t>(repo)];
}

// Turns "silero-vad-coreml" into "silero-vad" and leaves a name without the suffix, such as
// "parakeet-tdt-0.6b-v2-onnx", as it is. The comparison is case-sensitive.
std::string folderByRule(std::string_view repositoryName) {
    constexpr std::string_view suffix = "-coreml";
    std::string folder(repositoryName);
    // After an erase the search goes on from the cut, where the following text has moved up, so
    // the part already searched is not read again.
    for (auto found = folder.find(suffix); found != std::string::npos;
         found = folder.find(suffix, found)) {
        folder.erase(found, suffix.size());
    }
    return folder;
}

// Built once, so that every folder name can be handed out as a view like the other texts.
const std::array<std::string, entries.size()>& folderNames() {
    // The strings are not changed after this, which keeps the views handed out by folderName
    // valid; the initialization of a local static is also safe when several threads make the first
    // call.
    static const auto names = [] {
        std::array<std::string, entries.size()> built;
        for (const Entry& row : entries) {
            // The rule gets the name without its owner, so the owner does not become a directory
            // level in the cache.
            built[static_cast<std::size_t>(row.repo)] = row.fixedFolderName.empty()
                                                            ? folderByRule(name(row.repo))
                                                            : std::string(row.fixedFolderName);
        }
        return built;
    }();
    return names;
}

}  // namespace

template <>
std::span<const Repo> allCases<Repo>() {
    return repoCases;
}

std::string_view toString(Repo repo) {
    return entry(repo).rawValue;
}

std::string_view name(Repo repo) {
    const std::string_view rawValue = toString(repo);
    // Cuts after the first slash only, so a folder inside the repository stays in the name: in
    // "Brintel/kokoro-82m-coreml/ANE" the slash is at index 7 and the text from index 8,
    // "kokoro-82m-coreml/ANE", is returned.
    return rawValue.substr(rawValue.find('/') + 1);
}

std::string_view folderName(Repo repo) {
    return folderNames()[static_cast<std::size_t>(repo)];
}

std::string_view remotePath(Repo repo) {
    const Entry& row = entry(repo);
    // For a folder entry the raw value has the folder appended and names no repository, so the
    // separate column is used; for a whole repository the two are the same text.
    return row.remotePath.empty() ? row.rawValue : row.remotePath;
}

std::optional<std::string_view> subPath(Repo repo) {
    const Entry& row = entry(repo);
    // An empty column means the whole repository, which callers see as none rather than as an
    // empty folder name.
    if (row.subPath.empty()) {
        return std::nullopt;
    }
    return row.subPath;
}

std::string_view revision(Repo repo) {
    // The table has no column for revisions, so pinning another entry means extending this
    // condition.
    return repo == Repo::diarizer ? diarizerRevision : "main";
}

}  // namespace sonavex
