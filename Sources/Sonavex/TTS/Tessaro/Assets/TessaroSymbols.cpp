#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"

#include <string_view>
#include <unordered_map>

#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::TessaroSymbols {

namespace {

// The pad, the punctuation (with the space last), the Latin letters, the IPA letters.
constexpr std::u32string_view tessaroSymbolTable =
    U"_"
    U";:,.!?\u00A1\u00BF\u2014\u2026\"\u00AB\u00BB\u201C\u201D "
    U"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    U"abcdefghijklmnopqrstuvwxyz"
    U"\u0251\u0250\u0252\u00E6\u0253\u0299\u03B2\u0254\u0255\u00E7\u0257\u0256"
    U"\u00F0\u02A4\u0259\u0258\u025A\u025B\u025C\u025D\u025E\u025F\u0284\u0261"
    U"\u0260\u0262\u029B\u0266\u0267\u0127\u0265\u029C\u0268\u026A\u029D\u026D"
    U"\u026C\u026B\u026E\u029F\u0271\u026F\u0270\u014B\u0273\u0272\u0274\u00F8"
    U"\u0275\u0278\u03B8\u0153\u0276\u0298\u0279\u027A\u027E\u027B\u0280\u0281"
    U"\u027D\u0282\u0283\u0288\u02A7\u0289\u028A\u028B\u2C71\u028C\u0263\u0264"
    U"\u028D\u03C7\u028E\u028F\u0291\u0290\u0292\u0294\u02A1\u0295\u02A2\u01C0"
    U"\u01C1\u01C2\u01C3\u02C8\u02CC\u02D0\u02D1\u02BC\u02B4\u02B0\u02B1\u02B2"
    U"\u02B7\u02E0\u02E4\u02DE\u2193\u2191\u2192\u2197\u2198'\u0329'"
    U"\u1D7B";
static_assert(tessaroSymbolTable.size() == 178);

// Each scalar's id, built by walking the table upwards, so a repeated scalar keeps its last id.
const std::unordered_map<char32_t, std::int32_t>& scalarToID() {
    static const auto map = [] {
        std::unordered_map<char32_t, std::int32_t> built;
        for (std::size_t id = 0; id < tessaroSymbolTable.size(); ++id) {
            built[tessaroSymbolTable[id]] = static_cast<std::int32_t>(id);
        }
        return built;
    }();
    return map;
}

}  // namespace

std::span<const char32_t> symbols() {
    return tessaroSymbolTable;
}

std::vector<std::int32_t> sequence(std::string_view text) {
    const auto& ids = scalarToID();
    std::vector<std::int32_t> result;
    for (const char32_t scalar : platform::text::unicodeScalars(text)) {
        if (const auto found = ids.find(scalar); found != ids.end()) {
            result.push_back(found->second);
        }
    }
    return result;
}

std::vector<std::int32_t> intersperse(std::span<const std::int32_t> ids) {
    std::vector<std::int32_t> result(2 * ids.size() + 1, 0);
    for (std::size_t index = 0; index < ids.size(); ++index) {
        result[2 * index + 1] = ids[index];
    }
    return result;
}

}  // namespace sonavex::TessaroSymbols
