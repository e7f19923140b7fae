#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"

#include <mutex>
#include <optional>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseLattice.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTextCuts.h"

namespace sonavex {

namespace {

// Whether the first word of a piece continues the unknown word that ends the piece before it,
// cut inside its run: both unknown words of one category whose characters group, the kind of
// word that spans a run to its end.
bool continuesSplitRun(const JapaneseTokenizer::Word& before, const JapaneseTokenizer::Word& after,
                       const JapaneseMecabDictionary& dictionary) {
    if (!before.isUnknown || !after.isUnknown || before.charType != after.charType) {
        return false;
    }
    const JapaneseMecabDictionary::CharInfo info =
        dictionary.charInfo(platform::text::firstScalar(after.surface));
    return info.group && after.charType >= 0 && after.charType < 32 &&
           (info.typeMask & (1U << after.charType)) != 0;
}

}  // namespace

// The lattice kept between calls, with the dictionary it reads and the lock of the one call
// using it.
struct JapaneseTokenizer::KeptLattice {
    explicit KeptLattice(std::shared_ptr<const JapaneseMecabDictionary> owner)
        : dictionary(std::move(owner)), lattice(*dictionary) {}

    std::shared_ptr<const JapaneseMecabDictionary> dictionary;
    std::mutex mutex;
    JapaneseLattice lattice;
};

JapaneseTokenizer::JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary)
    : dictionary_(std::move(dictionary)), kept_(std::make_shared<KeptLattice>(dictionary_)) {}

std::vector<JapaneseTokenizer::Word> JapaneseTokenizer::tokenize(std::string_view text) const {
    // Well-formed text, the usual case, is read where it stands.
    std::string repairedCopy;
    if (!platform::text::isWellFormedUTF8(text)) {
        repairedCopy = platform::text::repairedUTF8(text);
        text = repairedCopy;
    }
    if (text.empty()) {
        return {};
    }
    const std::unique_lock<std::mutex> lock(kept_->mutex, std::try_to_lock);
    std::optional<JapaneseLattice> own;
    JapaneseLattice& lattice = lock.owns_lock() ? kept_->lattice : own.emplace(*dictionary_);

    std::vector<Word> words;
    // A word joined across cuts inside its run: its index and its bytes in the text. Its
    // surface is written once, when the run ends, rather than regrown at every cut.
    bool joining = false;
    std::size_t joined = 0;
    std::size_t joinedStart = 0;
    std::size_t joinedEnd = 0;
    bool afterRunCut = false;
    for (std::size_t from = 0; from < text.size();) {
        const std::string_view rest = text.substr(from);
        const JapaneseTextCuts::Piece piece =
            JapaneseTextCuts::firstPiece(rest, *dictionary_, pieceBound);
        const std::size_t before = words.size();
        if (!lattice.appendCheapestPath(rest.substr(0, piece.byteLength), words)) {
            return {};
        }
        if (afterRunCut && before > 0 && words.size() > before &&
            continuesSplitRun(words[before - 1], words[before], *dictionary_)) {
            if (!joining) {
                joining = true;
                joined = before - 1;
                joinedStart = from - words[before - 1].surface.size();
            }
            joinedEnd = from + words[before].surface.size();
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(before));
        }
        afterRunCut = piece.endsInsideRun;
        from += piece.byteLength;
        if (joining && (joined + 1 < words.size() || !afterRunCut || from == text.size())) {
            words[joined].surface = std::string(text.substr(joinedStart, joinedEnd - joinedStart));
            joining = false;
        }
    }
    return words;
}

}  // namespace sonavex
