#include "Platform/Desktop/LanguageRecognition/TextCatLanguageRecognizer.h"

#include <textcat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "Platform/System/TemporaryFileGuard.h"
#include "Platform/System/TemporaryFiles.h"
#include "Platform/Text/UnicodeScalars.h"

#ifndef TALVORO_TEXTCAT_DATA_DIR
#error "TALVORO_TEXTCAT_DATA_DIR must name the folder of libexttextcat's language data"
#endif

namespace platform::language {

namespace {

constexpr const char* kListName = "fpdb.conf";

// One line of the list: a fingerprint file and the name the classifier reports for it, such as
// "zh-Hans.lm  zh-CN-utf8".
struct ListedLanguage {
    std::string file;
    std::string reportedName;
};

std::vector<ListedLanguage> readList(const std::filesystem::path& list) {
    std::ifstream input(list);
    if (!input) {
        throw LanguageRecognizerError("cannot load the language data in " +
                                      list.parent_path().string() + ": " + list.string() +
                                      " is missing or unreadable");
    }
    std::vector<ListedLanguage> languages;
    std::string line;
    while (std::getline(input, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        ListedLanguage language;
        if (fields >> language.file >> language.reportedName) {
            languages.push_back(std::move(language));
        }
    }
    return languages;
}

}  // namespace

struct TextCatLanguageRecognizer::State {
    void* handle = nullptr;
    candidate_t* candidates = nullptr;
    std::map<std::string, std::string, std::less<>> codes;
    // The classifier keeps its working buffers in its handle.
    mutable std::mutex mutex;

    ~State() {
        if (handle != nullptr) {
            textcat_ReleaseClassifyFullOutput(handle, candidates);
            textcat_Done(handle);
        }
    }

    std::string code(std::string_view reportedName) const {
        if (const auto found = codes.find(reportedName); found != codes.end()) {
            return found->second;
        }
        // A name the list does not hold: its language part, before the country and encoding.
        return std::string(reportedName.substr(0, reportedName.find('-')));
    }

    // The candidates' codes, best first; empty for an unknown or too short text.
    std::vector<std::string> classify(std::string_view text) const {
        const std::string wellFormed = text::repairedUTF8(text);
        std::vector<std::string> ranked;
        std::lock_guard lock(mutex);
        const int count =
            textcat_ClassifyFull(handle, wellFormed.data(), wellFormed.size(), candidates);
        for (int index = 0; index < count; ++index) {
            ranked.push_back(code(candidates[index].name));
        }
        return ranked;
    }
};

TextCatLanguageRecognizer::TextCatLanguageRecognizer()
    : TextCatLanguageRecognizer(defaultDataFolder()) {}

std::filesystem::path TextCatLanguageRecognizer::defaultDataFolder() {
    return TALVORO_TEXTCAT_DATA_DIR;
}

TextCatLanguageRecognizer::TextCatLanguageRecognizer(
    const std::filesystem::path& folder, const std::optional<std::set<std::string>>& onlyLanguages)
    : state_(std::make_unique<State>()) {
    std::filesystem::path list = folder / kListName;
    std::vector<ListedLanguage> languages = readList(list);
    std::optional<system::TemporaryFileGuard> chosenList;
    if (onlyLanguages) {
        std::erase_if(languages, [&](const ListedLanguage& language) {
            return !onlyLanguages->contains(std::filesystem::path(language.file).stem().string());
        });
        // The library reads its list from a file, so the chosen lines get one of their own.
        chosenList.emplace(system::uniqueTemporaryPath("language-list-", ".conf"));
        list = chosenList->path();
        std::ofstream output(list);
        for (const ListedLanguage& language : languages) {
            output << language.file << ' ' << language.reportedName << '\n';
        }
        if (!output.flush()) {
            throw LanguageRecognizerError("cannot write the chosen language list to " +
                                          list.string());
        }
    }
    // The library leaks what it loaded when a fingerprint is missing, so every file is looked
    // for first; that also lets the error name the file.
    for (const ListedLanguage& language : languages) {
        const std::filesystem::path fingerprint = folder / language.file;
        if (!std::ifstream(fingerprint)) {
            throw LanguageRecognizerError("cannot load the language data in " + folder.string() +
                                          ": " + fingerprint.string() +
                                          " is missing or unreadable");
        }
        // The files are named by language code, the reported names are not.
        state_->codes.emplace(language.reportedName,
                              std::filesystem::path(language.file).stem().string());
    }
    // The library looks for the fingerprint files by prefixing their names with this text.
    const std::string prefix = (folder / "").string();
    state_->handle = special_textcat_Init(list.c_str(), prefix.c_str());
    if (state_->handle == nullptr) {
        throw LanguageRecognizerError("cannot load the language data in " + folder.string() +
                                      " from " + list.string());
    }
    state_->candidates = textcat_GetClassifyFullOutput(state_->handle);
}

TextCatLanguageRecognizer::~TextCatLanguageRecognizer() = default;

std::optional<std::string> TextCatLanguageRecognizer::dominantLanguage(
    std::string_view text) const {
    std::vector<std::string> ranked = state_->classify(text);
    if (ranked.empty()) {
        return std::nullopt;
    }
    return std::move(ranked.front());
}

std::vector<LanguageHypothesis> TextCatLanguageRecognizer::languageHypotheses(
    std::string_view text, std::size_t maximum) const {
    const std::vector<std::string> ranked = state_->classify(text);
    std::vector<LanguageHypothesis> hypotheses;
    for (const std::string& language : ranked) {
        if (hypotheses.size() == maximum) {
            break;
        }
        hypotheses.push_back({language, 1.0 / static_cast<double>(ranked.size())});
    }
    return hypotheses;
}

}  // namespace platform::language
