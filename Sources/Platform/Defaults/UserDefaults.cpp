#include "Platform/Defaults/UserDefaults.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "Platform/Coding/Base64.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileError.h"
#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Platform/Time/ReferenceDate.h"

namespace platform::defaults {

namespace {

using json::Value;

constexpr std::string_view kFolderName = "user-defaults";
constexpr std::string_view kFileExtension = ".json";
constexpr std::string_view kUnreadableExtension = ".unreadable.json";
// Most file systems hold names of up to 255 bytes; the copy of a damaged file has the longer
// extension.
constexpr std::size_t kLongestFileName = 255;

// Each value is stored as an object with one member, named after the value's type, so that a
// value always reads back as what it was stored as.
constexpr const char* kDataTag = "data";
constexpr const char* kBooleanTag = "boolean";
constexpr const char* kNumberTag = "number";
constexpr const char* kTextTag = "text";
constexpr const char* kDateTag = "date";

// Far deeper than anything this class writes (an entry holding its tagged value), and shallow
// enough that the file's indentation stays small.
constexpr int kDeepestNesting = 64;
// The document and its entries are indented; values inside them are written compactly.
constexpr int kIndentedLevels = 2;

bool canBeFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           name.size() + kUnreadableExtension.size() <= kLongestFileName;
}

struct Contents {
    Value document = Value::object();
    // The file's bytes when it is there but holds no JSON object.
    std::optional<std::string> unreadable;
    // The file is there but could not be read at all.
    bool unopened = false;
};

// Whether the JSON text opens more than `limit` arrays and objects inside one another.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char character : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (character == '\\') {
                escaped = true;
            } else if (character == '"') {
                inString = false;
            }
        } else if (character == '"') {
            inString = true;
        } else if (character == '[' || character == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (character == ']' || character == '}') {
            --depth;
        }
    }
    return false;
}

// The value as the file holds it: as Value::dump(2) writes it down to `kIndentedLevels`,
// compact below that.
void encode(const Value& value, int level, std::string& out) {
    if (level >= kIndentedLevels || !value.is_structured() || value.empty()) {
        out += value.dump();
        return;
    }
    const std::string indentation(static_cast<std::size_t>(2 * (level + 1)), ' ');
    out += value.is_object() ? '{' : '[';
    bool first = true;
    for (auto member = value.begin(); member != value.end(); ++member) {
        out += first ? "\n" : ",\n";
        first = false;
        out += indentation;
        if (value.is_object()) {
            out += Value(member.key()).dump();
            out += ": ";
        }
        encode(*member, level + 1, out);
    }
    out += '\n';
    out.append(indentation.size() - 2, ' ');
    out += value.is_object() ? '}' : ']';
}

Contents readContents(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = files::readContents(path);
    } catch (const Error& failure) {
        // Not there yet: nothing is stored. Not readable: nothing that can be read is.
        return {.document = Value::object(),
                .unreadable = std::nullopt,
                .unopened = !files::isMissingFileError(failure)};
    }
    if (nestsDeeperThan(bytes, kDeepestNesting)) {
        return {Value::object(), std::move(bytes), false};
    }
    try {
        auto document = Value::parse(bytes);
        if (document.is_object()) {
            return {std::move(document), std::nullopt, false};
        }
    } catch (const json::Error&) {
    }
    return {Value::object(), std::move(bytes), false};
}

// The value stored under `key` with `tag`; null when there is none or it has another type.
const Value* storedValue(const Value& document, std::string_view key, const char* tag) {
    const auto entry = document.find(key);
    if (entry == document.end() || !entry->is_object() || entry->size() != 1) {
        return nullptr;
    }
    const auto value = entry->find(tag);
    return value == entry->end() ? nullptr : &*value;
}

std::filesystem::path unreadableCopyPath(const std::filesystem::path& filePath) {
    auto copy = filePath;
    copy.replace_extension();
    copy += kUnreadableExtension;
    return copy;
}

void requireUTF8(std::string_view text, const char* what) {
    if (!text::isWellFormedUTF8(text)) {
        throw std::invalid_argument(std::string("a user defaults ") + what +
                                    " must be well-formed UTF-8");
    }
}

}  // namespace

UserDefaults::UserDefaults(std::string domain, std::filesystem::path filePath)
    : domain_(std::move(domain)), filePath_(std::move(filePath)) {}

std::filesystem::path UserDefaults::folder() {
    return system::userDefaultsDirectory() / kFolderName;
}

UserDefaults UserDefaults::standard(std::string applicationIdentifier) {
    if (!canBeFileName(applicationIdentifier)) {
        throw std::invalid_argument("\"" + applicationIdentifier +
                                    "\" cannot name a user defaults domain");
    }
    auto path = folder() / (applicationIdentifier + std::string(kFileExtension));
    return UserDefaults(std::move(applicationIdentifier), std::move(path));
}

std::optional<UserDefaults> UserDefaults::suite(std::string_view name) {
    if (!canBeFileName(name)) {
        return std::nullopt;
    }
    std::string domain(name);
    auto path = folder() / (domain + std::string(kFileExtension));
    return UserDefaults(std::move(domain), std::move(path));
}

std::optional<std::string> UserDefaults::data(std::string_view key) const {
    const auto contents = readContents(filePath_);
    const Value* value = storedValue(contents.document, key, kDataTag);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return coding::base64Decoded(value->get_ref<const std::string&>());
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    const auto contents = readContents(filePath_);
    const Value* value = storedValue(contents.document, key, kBooleanTag);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<double> UserDefaults::number(std::string_view key) const {
    const auto contents = readContents(filePath_);
    const Value* value = storedValue(contents.document, key, kNumberTag);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

std::optional<std::string> UserDefaults::text(std::string_view key) const {
    const auto contents = readContents(filePath_);
    const Value* value = storedValue(contents.document, key, kTextTag);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<time::Clock::TimePoint> UserDefaults::date(std::string_view key) const {
    const auto contents = readContents(filePath_);
    const Value* value = storedValue(contents.document, key, kDateTag);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    try {
        return time::dateFromReferenceSeconds(value->get<double>());
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

namespace {

// Sets a file that was not read aside, as `contents` found it; answers whether there was one.
bool setAside(const std::filesystem::path& filePath, const Contents& contents) {
    if (contents.unreadable) {
        files::writeAtomically(unreadableCopyPath(filePath), *contents.unreadable,
                               files::FileProtection::ownerOnly);
        return true;
    }
    if (contents.unopened) {
        // What cannot be read cannot be copied: it is moved aside whole.
        std::error_code error;
        std::filesystem::rename(filePath, unreadableCopyPath(filePath), error);
        if (error) {
            throw files::fileError(error, filePath, files::FileAccess::writing);
        }
        return true;
    }
    return false;
}

// Reads the file, applies the change and writes the whole document back.
void rewrite(const std::filesystem::path& filePath, std::string_view key,
             const std::function<void(Value& document)>& change) {
    requireUTF8(key, "key");
    auto contents = readContents(filePath);
    // What an application keeps here is what its user configured: theirs alone.
    constexpr auto ownerOnly = files::FileProtection::ownerOnly;
    files::createDirectory(filePath.parent_path(), true, ownerOnly);
    setAside(filePath, contents);
    change(contents.document);
    std::string encoded;
    encode(contents.document, 0, encoded);
    files::writeAtomically(filePath, encoded + "\n", ownerOnly);
}

void store(const std::filesystem::path& filePath, std::mutex& changing, std::string_view key,
           const char* tag, Value value) {
    std::lock_guard lock(changing);
    rewrite(filePath, key, [&](Value& document) {
        Value entry = Value::object();
        entry[tag] = std::move(value);
        document[std::string(key)] = std::move(entry);
    });
}

}  // namespace

void UserDefaults::setData(std::string_view key, std::string_view bytes) {
    store(filePath_, *changing_, key, kDataTag, coding::base64Encoded(bytes));
}

void UserDefaults::setBoolean(std::string_view key, bool value) {
    store(filePath_, *changing_, key, kBooleanTag, value);
}

void UserDefaults::setNumber(std::string_view key, double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("a user defaults number must be finite");
    }
    store(filePath_, *changing_, key, kNumberTag, value);
}

void UserDefaults::setText(std::string_view key, std::string_view value) {
    requireUTF8(value, "text");
    store(filePath_, *changing_, key, kTextTag, std::string(value));
}

void UserDefaults::setDate(std::string_view key, time::Clock::TimePoint value) {
    store(filePath_, *changing_, key, kDateTag, time::secondsSinceReferenceDate(value));
}

void UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(*changing_);
    rewrite(filePath_, key, [&](Value& document) { document.erase(std::string(key)); });
}

std::optional<std::filesystem::path> UserDefaults::setAsideUnreadableFile() {
    std::lock_guard lock(*changing_);
    if (!setAside(filePath_, readContents(filePath_))) {
        return std::nullopt;
    }
    return unreadableCopyPath(filePath_);
}

}  // namespace platform::defaults
