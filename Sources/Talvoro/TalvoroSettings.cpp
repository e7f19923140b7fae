/*
 * Converts the settings record to and from JSON. Both readers, decodeSettings and from_json, end
 * in decodeObject, which starts from a default record and lets readKey overwrite one field per
 * key; encodeSettings writes through to_json. The key strings appear twice, in decodeObject and in
 * to_json, and must match, or a field would be written and then read back as its default.
 */
#include "Talvoro/TalvoroSettings.h"

#include <utility>

#include "Platform/Coding/JSON.h"

namespace talvoro {

namespace {

using platform::json::OrderedValue;
using platform::json::Value;

// Reads one key into its field: a missing or null key leaves the field alone and counts as
// read; one that cannot be read leaves it alone and does not.
template <typename Field>
bool readKey(const Value& object, const char* key, Field& field) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return true;
    }
    try {
        // The value is built in full before it is assigned, so a list whose third element fails
        // leaves the field untouched, not half filled.
        field = found->get<Field>();
        return true;
    } catch (const platform::json::Error&) {
        return false;
    }
}

DecodedSettings decodeObject(const Value& object) {
    DecodedSettings decoded;
    auto& settings = decoded.settings;
    // Each result goes into the array rather than into a chain of &&, which would stop at the
    // first false and leave the later keys unread.
    const bool read[] = {
        readKey(object, "hotkey", settings.hotkey),
        readKey(object, "model", settings.model),
        readKey(object, "vocabulary", settings.vocabulary),
        readKey(object, "replacements", settings.replacements),
        readKey(object, "britishSpelling", settings.britishSpelling),
        readKey(object, "addTrailingSpace", settings.addTrailingSpace),
        readKey(object, "doubleTapHandsFree", settings.doubleTapHandsFree),
        readKey(object, "learnCorrections", settings.learnCorrections),
        readKey(object, "checkForUpdates", settings.checkForUpdates),
        readKey(object, "pendingCorrections", settings.pendingCorrections),
        readKey(object, "forgottenTerms", settings.forgottenTerms),
        readKey(object, "forgottenAliases", settings.forgottenAliases),
        readKey(object, "playSounds", settings.playSounds),
        readKey(object, "keepRecordings", settings.keepRecordings),
        readKey(object, "restoreClipboard", settings.restoreClipboard),
        readKey(object, "instantStart", settings.instantStart),
    };
    for (const bool keyRead : read) {
        decoded.readWhole = decoded.readWhole && keyRead;
    }
    return decoded;
}

}  // namespace

kit::PostProcessOptions TalvoroSettings::postProcessOptions() const {
    std::vector<std::string> protectedTerms;
    protectedTerms.reserve(vocabulary.size());
    for (const auto& entry : vocabulary) {
        protectedTerms.push_back(entry.term);
    }
    return kit::PostProcessOptions(britishSpelling, replacements, std::move(protectedTerms));
}

void to_json(OrderedValue& json, const TalvoroSettings& settings) {
    // An OrderedValue keeps its keys as inserted, so the order of these assignments is the order
    // in the output.
    OrderedValue coded = OrderedValue::object();
    coded["hotkey"] = settings.hotkey;
    coded["model"] = settings.model;
    coded["vocabulary"] = settings.vocabulary;
    coded["replacements"] = settings.replacements;
    coded["britishSpelling"] = settings.britishSpelling;
    coded["addTrailingSpace"] = settings.addTrailingSpace;
    coded["doubleTapHandsFree"] = settings.doubleTapHandsFree;
    coded["learnCorrections"] = settings.learnCorrections;
    coded["checkForUpdates"] = settings.checkForUpdates;
    coded["pendingCorrections"] = settings.pendingCorrections;
    coded["forgottenTerms"] = settings.forgottenTerms;
    coded["forgottenAliases"] = settings.forgottenAliases;
    coded["playSounds"] = settings.playSounds;
    coded["keepRecordings"] = settings.keepRecordings;
    coded["restoreClipboard"] = settings.restoreClipboard;
    coded["instantStart"] = settings.instantStart;
    json = std::move(coded);
}

void from_json(const Value& json, TalvoroSettings& settings) {
    if (!json.is_object()) {
        throw Value::type_error::create(
            302, std::string("settings must be an object, not ") + json.type_name(), &json);
    }
    // Replaces the whole record: a key missing from the JSON resets its field to the default,
    // whatever the caller's record held. readWhole is dropped, so a caller who needs it uses
    // decodeSettings.
    settings = decodeObject(json).settings;
}

std::optional<DecodedSettings> decodeSettings(std::string_view data) {
    Value document;
    try {
        document = Value::parse(data);
    } catch (const platform::json::Error&) {
        return std::nullopt;
    }
    // Valid JSON of another kind, such as [] or 3, gives none just as broken text does, while {}
    // gives the defaults with readWhole true.
    if (!document.is_object()) {
        return std::nullopt;
    }
    return decodeObject(document);
}

std::string encodeSettings(const TalvoroSettings& settings) {
    // An indent of -1 puts everything on one line.
    return OrderedValue(settings).dump(-1, ' ', false, OrderedValue::error_handler_t::replace);
}

}  // namespace talvoro
