/*
 * Turns the bytes of a history file into entries in one pass of the JSON library's event parser.
 * The handler tracks its nesting depth and collects the known members of the current element in a
 * fixed set of slots; when the element's object closes, the slots become an entry, or the element
 * is counted as dropped if it has no text string. Both reading functions run this handler and
 * differ in what they do with a parse that fails: one discards everything, the other keeps the
 * entries finished by then.
 */
#include "Talvoro/HistoryFileReading.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Time/InternetDateTime.h"

namespace talvoro {

namespace {

using platform::json::Value;

// The keys an element is read from, in the order of `fieldNames`.
enum Field : std::size_t {
    appBundleID,
    appName,
    audioSeconds,
    date,
    id,
    latencyMs,
    model,
    rawText,
    recordingFile,
    text,
    // Doubles as the mark for "no field": `current_` holds it when the key at hand is not one of
    // those read.
    fieldCount
};
constexpr std::array<std::string_view, fieldCount> fieldNames = {
    "appBundleID", "appName", "audioSeconds", "date",          "id",
    "latencyMs",   "model",   "rawText",      "recordingFile", "text"};

// The last value an element gave a key, as far as reading it needs.
struct FieldValue {
    // `absent` and `other` read alike, as a value that takes its default. `other` is still needed,
    // to overwrite what an earlier duplicate of the key stored.
    enum class Kind { absent, string, integer, unsignedInteger, floating, other };
    Kind kind = Kind::absent;
    // The value that counts is the one `kind` names; the rest may be left over from an earlier
    // duplicate of the key.
    std::string text;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double floating = 0;
};

// Reads the elements as the parser meets them: the list at depth 1, an element's members at
// depth 2, anything deeper only counted past.
class HistorySax : public nlohmann::json_sax<Value> {
  public:
    HistoryFile::Contents contents;
    bool isList = false;

    bool null() override { return scalar(FieldValue::Kind::other); }
    bool boolean(bool) override { return scalar(FieldValue::Kind::other); }
    // The number callbacks store the value first and then call scalar(), which counts the value as
    // dropped when it stands directly in the list.
    bool number_integer(std::int64_t value) override {
        if (auto* field = member()) {
            field->kind = FieldValue::Kind::integer;
            field->integer = value;
        }
        return scalar(FieldValue::Kind::integer);
    }
    bool number_unsigned(std::uint64_t value) override {
        if (auto* field = member()) {
            field->kind = FieldValue::Kind::unsignedInteger;
            field->unsignedInteger = value;
        }
        return scalar(FieldValue::Kind::unsignedInteger);
    }
    bool number_float(double value, const std::string&) override {
        if (auto* field = member()) {
            field->kind = FieldValue::Kind::floating;
            field->floating = value;
        }
        return scalar(FieldValue::Kind::floating);
    }
    bool string(std::string& value) override {
        if (auto* field = member()) {
            field->kind = FieldValue::Kind::string;
            // The parser lets a handler take the string it passes, so a long text is moved rather
            // than copied.
            field->text = std::move(value);
        }
        return scalar(FieldValue::Kind::string);
    }
    bool binary(binary_t&) override { return scalar(FieldValue::Kind::other); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(std::string& name) override {
        if (depth_ == 2) {
            // Reset for every key of an element, so that the value of an unknown key is ignored
            // instead of landing in the slot of the key before it. Keys nested deeper leave
            // `current_` alone.
            current_ = fieldCount;
            for (std::size_t index = 0; index < fieldCount; ++index) {
                if (fieldNames[index] == name) {
                    current_ = index;
                    break;
                }
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Stops the parse and makes sax_parse return false; the entries finished so far stay in
        // `contents`.
        return false;
    }

  private:
    // The field the value at hand is for, when it is a member of an element read as one.
    FieldValue* member() {
        // The depth test keeps nested values out: in {"model": {"text": "x"}} the inner text
        // arrives at depth 3 and gets no slot. `inElement_` keeps out the values of an element
        // that is itself a list, which also arrive at depth 2.
        return depth_ == 2 && inElement_ && current_ < fieldCount ? &fields_[current_] : nullptr;
    }

    bool scalar(FieldValue::Kind kind) {
        if (depth_ == 1) {
            ++contents.droppedCount;  // an element that is no object
        } else if (kind == FieldValue::Kind::other && member() != nullptr) {
            member()->kind = FieldValue::Kind::other;
        }
        return true;
    }

    bool open(bool object) {
        if (depth_ == 0) {
            isList = !object;
        } else if (depth_ == 1) {
            inElement_ = object;
            // Empties the slots, so that a member this element lacks does not show the previous
            // element's value.
            fields_ = {};
        } else if (depth_ == 2 && member() != nullptr) {
            member()->kind = FieldValue::Kind::other;
        }
        ++depth_;
        // Returning false ends the parse, so bytes whose outermost value is an object are given up
        // at its opening brace.
        return isList;
    }

    bool close() {
        // Lowered first, so that depth 1 here means an element has just ended. For [{"text": "a"}]
        // the depth goes 1, 2, then back to 1, where the entry is made, and to 0.
        --depth_;
        if (depth_ == 1) {
            if (inElement_) {
                finishElement();
            } else {
                ++contents.droppedCount;  // an element that is a list
            }
            inElement_ = false;
        }
        return true;
    }

    // Moves the text out but leaves `kind` as it was, so a field may be taken once per element; a
    // second call would return a moved-from string.
    std::optional<std::string> takeString(Field field) {
        auto& value = fields_[field];
        if (value.kind != FieldValue::Kind::string) {
            return std::nullopt;
        }
        return std::move(value.text);
    }

    // As a whole-number field is read: an integer, or a number with no fraction within range.
    std::optional<std::int64_t> wholeNumber(const FieldValue& value) const {
        switch (value.kind) {
            case FieldValue::Kind::integer:
                return value.integer;
            case FieldValue::Kind::unsignedInteger:
                if (value.unsignedInteger >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    return std::nullopt;
                }
                return static_cast<std::int64_t>(value.unsignedInteger);
            case FieldValue::Kind::floating: {
                constexpr double limit = 9223372036854775808.0;
                // The range is tested before the cast, which would be undefined outside it: 250.0
                // gives 250, 250.5 gives none.
                const double number = value.floating;
                if (!std::isfinite(number) || std::trunc(number) != number || number < -limit ||
                    number >= limit) {
                    return std::nullopt;
                }
                return static_cast<std::int64_t>(number);
            }
            default:
                return std::nullopt;
        }
    }

    // Drawing from the secure random source costs more than reading the element, so a new
    // identifier is drawn only for an element without a readable one.
    platform::system::UUID identifier() {
        const auto identifierText = takeString(id);
        const auto parsed =
            identifierText ? platform::system::UUID::fromString(*identifierText) : std::nullopt;
        return parsed ? *parsed : platform::system::UUID::random();
    }

    platform::time::Clock::TimePoint dateValue() {
        const auto dateText = takeString(date);
        return dateText ? platform::time::dateFromInternetDateTime(*dateText).value_or(
                              platform::time::Clock::TimePoint{})
                        : platform::time::Clock::TimePoint{};
    }

    double secondsValue() const {
        const auto& seconds = fields_[audioSeconds];
        switch (seconds.kind) {
            case FieldValue::Kind::integer:
                return static_cast<double>(seconds.integer);
            case FieldValue::Kind::unsignedInteger:
                return static_cast<double>(seconds.unsignedInteger);
            case FieldValue::Kind::floating:
                return seconds.floating;
            default:
                return 0;
        }
    }

    void finishElement() {
        auto textValue = takeString(text);
        if (!textValue) {
            ++contents.droppedCount;
            return;
        }
        auto raw = takeString(rawText);
        // The fallback copies the text, and must do so before the entry below takes it by move.
        auto rawValue = raw ? std::move(*raw) : *textValue;
        contents.entries.push_back({.id = identifier(),
                                    .date = dateValue(),
                                    .text = std::move(*textValue),
                                    .rawText = std::move(rawValue),
                                    .appName = takeString(appName),
                                    .appBundleID = takeString(appBundleID),
                                    .model = takeString(model).value_or(""),
                                    .audioSeconds = secondsValue(),
                                    .latencyMs = wholeNumber(fields_[latencyMs]).value_or(0),
                                    .recordingFile = takeString(recordingFile)});
    }

    std::size_t depth_ = 0;
    bool inElement_ = false;
    std::size_t current_ = fieldCount;
    std::array<FieldValue, fieldCount> fields_;
};

}  // namespace

std::optional<HistoryFile::Contents> readHistoryFile(std::string_view bytes) {
    HistorySax reader;
    // A lone scalar such as 5 parses without error but opens no list, so success alone is not
    // enough.
    if (!Value::sax_parse(bytes, &reader) || !reader.isList) {
        return std::nullopt;
    }
    return std::move(reader.contents);
}

std::vector<HistoryEntry> readWholeElements(std::string_view bytes) {
    HistorySax reader;
    // An element counts once its object is closed, so one cut part-way is not among them.
    static_cast<void>(Value::sax_parse(bytes, &reader));
    // For [{"text": "a"},{"text": "b the first entry is returned: it was finished before the parse
    // failed inside the second.
    return reader.isList ? std::move(reader.contents.entries) : std::vector<HistoryEntry>{};
}

}  // namespace talvoro
