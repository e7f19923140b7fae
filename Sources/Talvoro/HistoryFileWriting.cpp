#include "Talvoro/HistoryFileWriting.h"

#include <charconv>
#include <string_view>

#include "Platform/Coding/JSON.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Platform/Time/InternetDateTime.h"

namespace talvoro {

namespace {

// A JSON string as the JSON library writes well-formed UTF-8 without escaping non-ASCII
// text: the two-character escapes it knows, \u00xx in lower case for the other control
// characters. Text that is not well-formed UTF-8 goes through the library itself, which
// replaces the bad bytes.
void appendString(std::string& out, std::string_view text) {
    if (!platform::text::isWellFormedUTF8(text)) {
        out += platform::json::Value(std::string(text))
                   .dump(-1, ' ', false, platform::json::Value::error_handler_t::replace);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plainFrom = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out.append(text.substr(plainFrom, index - plainFrom));
        plainFrom = index + 1;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
        }
    }
    out.append(text.substr(plainFrom));
    out += '"';
}

// One member of an entry at the entries' indentation, after the previous one's comma.
class EntryWriter {
  public:
    explicit EntryWriter(std::string& out) : out_(out) {}

    void key(std::string_view name) {
        out_ += first_ ? "\n    \"" : ",\n    \"";
        first_ = false;
        out_ += name;
        out_ += "\": ";
    }
    void string(std::string_view name, std::string_view text) {
        key(name);
        appendString(out_, text);
    }
    void optionalString(std::string_view name, const std::optional<std::string>& text) {
        if (text) {
            string(name, *text);
        }
    }

  private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace

std::string writeHistoryFile(const std::vector<HistoryEntry>& entries) {
    if (entries.empty()) {
        return "[]";
    }
    std::string out;
    std::size_t estimate = 2;
    for (const auto& entry : entries) {
        estimate += 320 + entry.text.size() + entry.rawText.size();
    }
    out.reserve(estimate);
    out += '[';
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const HistoryEntry& entry = entries[index];
        out += index == 0 ? "\n  {" : ",\n  {";
        // The members in the order of their sorted keys.
        EntryWriter writer(out);
        writer.optionalString("appBundleID", entry.appBundleID);
        writer.optionalString("appName", entry.appName);
        writer.key("audioSeconds");
        // The library's own shortest form of the number ("null" for what JSON cannot hold).
        out += platform::json::Value(entry.audioSeconds).dump();
        writer.string("date", platform::time::internetDateTimeString(entry.date));
        writer.string("id", entry.id.uuidString());
        writer.key("latencyMs");
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), entry.latencyMs).ptr;
        out.append(digits, end);
        writer.string("model", entry.model);
        writer.string("rawText", entry.rawText);
        writer.optionalString("recordingFile", entry.recordingFile);
        writer.string("text", entry.text);
        out += "\n  }";
    }
    out += "\n]";
    return out;
}

}  // namespace talvoro
