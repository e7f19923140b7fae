// Reads lines of text through every front end of their language, up to the text each hands its
// phonemizer, and writes one record per route and line, for scripts/readings-diff.sh to compare
// between two commits.
//   FrontEndReadings < lines > readings
// A line read is "language<TAB>text"; a record written is
// "language<TAB>route<TAB>text<TAB>reading", one line each. Text and reading are escaped as
// "\\", "\t", "\n" and "\r", and a reader that threw writes "\!" and its message as the
// reading, which no escaped reading can start with. The records of a line are written before
// the next line is read, so a reader that crashes leaves the count of lines read before it.
// Languages: english, spanish, french, mandarin, japanese.

#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/Corvina/CorvinaManager.h"
#include "Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchG2P.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutlet.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishG2P.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudEnglishFrontEnd.h"

namespace {

// One synthesizer's way from the caller's text to what its phonemizer reads.
struct Route {
    std::string_view language;
    std::string_view name;
    std::function<std::string(std::string_view)> read;
};

const std::vector<Route>& routes() {
    static const std::vector<Route> all = {
        {"english", "Kokoro English", &sonavex::RovizeRudEnglishFrontEnd::textForPhonemizer},
        {"english", "Corvina", &sonavex::CorvinaManager::textForPhonemizer},
        // Tessaro phonemizes through the StyleTTS2 phonemizer too.
        {"english", "StyleTTS2", &sonavex::StyleTTS2Phonemizer::textForPhonemizer},
        {"english", "LuxTTS", &sonavex::LuxTtsG2p::textForPhonemizer},
        {"spanish", "Spanish", &sonavex::SpanishG2P::textForPhonemizer},
        {"french", "French", &sonavex::FrenchG2P::textForPhonemizer},
        {"mandarin", "Mandarin", &sonavex::MandarinG2P::textForPhonemizer},
        // Kokoro's Japanese route folds the half-width forms before the cutlet front end.
        {"japanese", "Japanese",
         [](std::string_view text) {
             return sonavex::JapaneseCutlet::textForPhonemizer(
                 sonavex::JapaneseCutlet::foldingHalfWidthForms(text));
         }},
    };
    return all;
}

void writeEscaped(std::string_view text, std::string& out) {
    for (const char character : text) {
        switch (character) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += character;
        }
    }
}

// The text an escaped field stands for; false when a backslash starts no escape.
bool unescaped(std::string_view field, std::string& text) {
    text.clear();
    for (std::size_t index = 0; index < field.size(); ++index) {
        if (field[index] != '\\') {
            text += field[index];
            continue;
        }
        const char next = ++index < field.size() ? field[index] : '\0';
        switch (next) {
            case '\\':
                text += '\\';
                break;
            case 't':
                text += '\t';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

bool knownLanguage(std::string_view language) {
    for (const Route& route : routes()) {
        if (route.language == language) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 1) {
        std::cerr << "usage: " << argv[0] << " < lines > readings\n";
        return 2;
    }
    std::string line;
    std::string text;
    std::string records;
    for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
        const std::size_t tab = line.find('\t');
        const std::string_view language = std::string_view(line).substr(0, tab);
        if (tab == std::string::npos || !knownLanguage(language) ||
            !unescaped(std::string_view(line).substr(tab + 1), text)) {
            std::cerr << "line " << number
                      << " is not a language (english, spanish, french, mandarin or japanese), "
                         "a tab and escaped text: "
                      << line << "\n";
            return 1;
        }
        records.clear();
        for (const Route& route : routes()) {
            if (route.language != language) {
                continue;
            }
            records.append(language).append("\t").append(route.name).append("\t");
            writeEscaped(text, records);
            records += '\t';
            try {
                writeEscaped(route.read(text), records);
            } catch (const std::exception& error) {
                records += "\\!";
                writeEscaped(error.what(), records);
            }
            records += '\n';
        }
        std::cout << records << std::flush;
    }
    return 0;
}
