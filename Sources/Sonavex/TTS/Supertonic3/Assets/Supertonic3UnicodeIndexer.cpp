/*
 * Reads the code-point index table into a vector that keeps the array's order, turning every
 * standard exception on the way, its own included, into one error kind.
 */
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3UnicodeIndexer.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONDocument.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace sonavex {

std::vector<std::int64_t> readSupertonic3UnicodeIndexer(const std::filesystem::path& file) {
    try {
        const auto json = platform::json::parseDocument(platform::files::readContents(file));
        if (!json.is_array()) {
            throw std::invalid_argument("expected an array of integers");
        }
        std::vector<std::int64_t> indexer;
        indexer.reserve(json.size());
        for (const auto& element : json) {
            // A number written as 3.0 is refused too. The vector's size is the index of the
            // current element: with 0 to 2 accepted, the message names element 3.
            if (!element.is_number_integer()) {
                throw std::invalid_argument("element " + std::to_string(indexer.size()) +
                                            " is not an integer");
            }
            indexer.push_back(element.get<std::int64_t>());
        }
        return indexer;
    } catch (const std::exception& error) {
        throw Supertonic3Error::unicodeIndexerLoadFailed(error.what());
    }
}

}  // namespace sonavex
