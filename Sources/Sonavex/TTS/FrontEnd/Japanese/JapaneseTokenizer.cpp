#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTokenizer.h"

#include <mutex>
#include <optional>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseLattice.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseTextCuts.h"

namespace sonavex {

namespace {

using Step = JapaneseLattice::Step;

// Whether the first word of a piece continues the unknown word that ends the piece before it,
// cut inside its run: both unknown words of one category whose characters group, the kind of
// word that spans a run to its end.
bool continuesSplitRun(const Step& before, const Step& after, std::string_view text,
                       const JapaneseMecabDictionary& dictionary) {
    if (!before.isUnknown || !after.isUnknown || before.charType != after.charType) {
        return false;
    }
    const JapaneseMecabDictionary::CharInfo info =
        dictionary.charInfo(platform::text::firstScalar(text.substr(after.start)));
    return info.group && after.charType >= 0 && after.charType < 32 &&
           (info.typeMask & (1U << after.charType)) != 0;
}

// The path of a text of up to this many words keeps its storage for the next call; a longer
// one's is let go, so that one long text does not hold memory for the tokenizer's lifetime.
constexpr std::size_t keptPathSteps = 16'384;

}  // namespace

// The lattice and the path's steps kept between calls, with the dictionary the lattice reads, the
// margins between its context ids and the templates of its unknown words (which every lattice of
// the tokenizer reads), and the lock of the one call using them.
struct JapaneseTokenizer::KeptLattice {
    explicit KeptLattice(std::shared_ptr<const JapaneseMecabDictionary> owner)
        : dictionary(std::move(owner)),
          margins(*dictionary),
          templates(*dictionary, margins),
          lattice(*dictionary, templates, margins) {}

    std::shared_ptr<const JapaneseMecabDictionary> dictionary;
    const JapaneseConnectionMargins margins;
    const JapaneseUnknownTemplates templates;
    std::mutex mutex;
    JapaneseLattice lattice;
    std::vector<Step> path;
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
    std::optional<JapaneseLattice> ownLattice;
    std::vector<Step> ownPath;
    JapaneseLattice& lattice =
        lock.owns_lock() ? kept_->lattice
                         : ownLattice.emplace(*dictionary_, kept_->templates, kept_->margins);
    std::vector<Step>& path = lock.owns_lock() ? kept_->path : ownPath;
    path.clear();

    // The whole path first, in compact steps, then the words in one list of exactly their
    // number: a list grown word by word frees a buffer at every doubling, memory the allocator
    // may give back to the system and the next call then touches afresh, page by page.
    bool reachedEnd = true;
    bool afterRunCut = false;
    for (std::size_t from = 0; reachedEnd && from < text.size();) {
        const std::string_view rest = text.substr(from);
        const JapaneseTextCuts::Piece piece =
            JapaneseTextCuts::firstPiece(rest, *dictionary_, pieceBound);
        const std::size_t before = path.size();
        reachedEnd = lattice.appendCheapestPath(rest.substr(0, piece.byteLength), from, path);
        // An unknown word that a cut inside its run split is joined again.
        if (afterRunCut && before > 0 && path.size() > before &&
            continuesSplitRun(path[before - 1], path[before], text, *dictionary_)) {
            path[before - 1].end = path[before].end;
            path.erase(path.begin() + static_cast<std::ptrdiff_t>(before));
        }
        afterRunCut = piece.endsInsideRun;
        from += piece.byteLength;
    }

    std::vector<Word> words;
    if (reachedEnd) {
        words.resize(path.size());
        for (std::size_t index = 0; index < path.size(); ++index) {
            JapaneseLattice::writeWord(path[index], text, *dictionary_, words[index]);
        }
    }
    if (path.capacity() > keptPathSteps) {
        path = {};
    }
    return words;
}

}  // namespace sonavex
