/*
 * Turns a vocabulary text into a table from token to id and uses it to encode sentences as
 * fixed-length model input. Loading builds the table and hands it to the constructor, which
 * succeeds only once the four special ids are found. Encoding then reads that finished state
 * without changing it, so an unknown character can fall back on the stored id with no further
 * check.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBertTokenizer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "Platform/Files/FileManager.h"

namespace sonavex {

MandarinBertTokenizer::LoadError::LoadError(Case errorCase, const std::string& description,
                                            std::string value)
    : std::runtime_error(description), case_(errorCase), value_(std::move(value)) {}

MandarinBertTokenizer::LoadError MandarinBertTokenizer::LoadError::missingSpecialToken(
    const std::string& token) {
    return LoadError(Case::missingSpecialToken,
                     "BERT vocab is missing required special token '" + token + "'", token);
}

MandarinBertTokenizer::LoadError MandarinBertTokenizer::LoadError::emptyVocab(
    const std::filesystem::path& url) {
    return LoadError(Case::emptyVocab, "BERT vocab at " + url.string() + " is empty", url.string());
}

MandarinBertTokenizer MandarinBertTokenizer::load(const std::filesystem::path& vocabURL) {
    const std::string text = platform::files::readUTF8Contents(vocabURL);
    if (text.empty()) {
        throw LoadError::emptyVocab(vocabURL);
    }
    Vocabulary vocab;
    std::int32_t index = 0;
    std::size_t lineStart = 0;
    // Every piece moves lineStart one past its own end, so the last piece leaves it at size + 1
    // and stops the loop. The text "a\nb\n" gives the pieces "a" (0), "b" (1) and a final empty
    // one.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        const bool lastPiece = lineEnd == std::string::npos;
        if (lastPiece) {
            lineEnd = text.size();
        }
        std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!(lastPiece && line.empty())) {
            vocab.insert_or_assign(std::string(line), index);
        }
        // Advances for repeated and inner empty lines too, so the ids after them still equal their
        // line positions.
        ++index;
    }
    return MandarinBertTokenizer(std::move(vocab));
}

MandarinBertTokenizer::MandarinBertTokenizer(Vocabulary vocab) : vocab_(std::move(vocab)) {
    // Searches the member, because the parameter has already been moved from.
    const auto idOf = [this](const std::string& token) {
        const auto found = vocab_.find(token);
        if (found == vocab_.end()) {
            throw LoadError::missingSpecialToken(token);
        }
        return found->second;
    };
    clsId_ = idOf("[CLS]");
    sepId_ = idOf("[SEP]");
    padId_ = idOf("[PAD]");
    unkId_ = idOf("[UNK]");
}

MandarinBertTokenizer::Encoded MandarinBertTokenizer::encode(const std::vector<std::string>& chars,
                                                             int maxLength) const {
    // Must come before the unsigned subtraction below: with a maxLength of 1, length - 2 would
    // wrap to a huge value.
    if (maxLength < 2) {
        throw std::invalid_argument("MandarinBertTokenizer needs a maxLength of at least 2, not " +
                                    std::to_string(maxLength));
    }
    const auto length = static_cast<std::size_t>(maxLength);
    const std::size_t kept = std::min(chars.size(), length - 2);
    Encoded encoded;
    encoded.inputIds.reserve(length);
    encoded.tokenPositionForChar.reserve(kept);
    encoded.inputIds.push_back(clsId_);
    for (std::size_t index = 0; index < kept; ++index) {
        // Read before the push, so the size is the index this character's id is about to take.
        encoded.tokenPositionForChar.push_back(static_cast<int>(encoded.inputIds.size()));
        const auto found = vocab_.find(chars[index]);
        encoded.inputIds.push_back(found == vocab_.end() ? unkId_ : found->second);
    }
    encoded.inputIds.push_back(sepId_);
    encoded.attentionMask.assign(length, 0);
    // Has to run before the padding, while inputIds.size() still counts only real tokens. With
    // maxLength 6 and three characters the mask is 1 1 1 1 1 0.
    std::fill_n(encoded.attentionMask.begin(), encoded.inputIds.size(), 1);
    encoded.inputIds.resize(length, padId_);
    encoded.tokenTypeIds.assign(length, 0);
    return encoded;
}

}  // namespace sonavex
