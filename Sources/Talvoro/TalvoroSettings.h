#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Coding/JSONValue.h"
#include "Talvoro/Hotkey.h"
#include "TalvoroKit/PendingCorrection.h"
#include "TalvoroKit/PostProcessOptions.h"
#include "TalvoroKit/Replacement.h"
#include "TalvoroKit/SpeechModel.h"
#include "TalvoroKit/VocabularyEntry.h"

namespace talvoro {

// The user's settings: one plain record, stored whole as JSON. Every Boolean defaults to true
// except keepRecordings.
struct TalvoroSettings {
    // The vocabulary of a fresh record: empty.
    static std::vector<kit::VocabularyEntry> starterVocabulary() { return {}; }

    // The dictation key the key monitor watches.
    Hotkey hotkey = Hotkey::fn;
    // The dictation model the transcriber loads: the best this platform runs, v3.
    kit::SpeechModel model = kit::SpeechModel::v3;
    // The user's terms with their aliases: boosted in recognition, protected in
    // post-processing.
    std::vector<kit::VocabularyEntry> vocabulary = starterVocabulary();
    // The user's replacement rules.
    std::vector<kit::Replacement> replacements;
    bool britishSpelling = true;
    // A space after each pasted dictation.
    bool addTrailingSpace = true;
    // A double tap of the key starts hands-free dictation.
    bool doubleTapHandsFree = true;
    // Corrections seen in the pasted text are learned.
    bool learnCorrections = true;
    // The daily update check runs.
    bool checkForUpdates = true;
    // Corrections seen once, awaiting confirmation.
    std::vector<kit::PendingCorrection> pendingCorrections;
    // Terms and aliases the user undid; never learned again.
    std::vector<std::string> forgottenTerms;
    std::vector<std::string> forgottenAliases;
    // Start, stop and cancel cues.
    bool playSounds = true;
    // Each dictation's audio is kept as a WAV file and named in its history entry.
    bool keepRecordings = false;
    // The clipboard is restored after a paste.
    bool restoreClipboard = true;
    // The microphone is kept warm (running, muted) between dictations.
    bool instantStart = true;

    // British spelling and the replacement rules as set, and the term of every vocabulary
    // entry, in order, as protected terms (aliases are not).
    kit::PostProcessOptions postProcessOptions() const;

    // All 16 fields; lists element by element, vocabulary entries and rules with their
    // identifiers.
    bool operator==(const TalvoroSettings&) const = default;
};

// The record as a JSON object with all 16 keys, named after the fields, in field order; dates
// as seconds since 2001-01-01 00:00:00 UTC.
void to_json(platform::json::OrderedValue& json, const TalvoroSettings& settings);
// Reads tolerantly (see decodeSettings); throws platform::json::Error only when `json` is not
// an object.
void from_json(const platform::json::Value& json, TalvoroSettings& settings);

// What reading stored settings gave.
struct DecodedSettings {
    TalvoroSettings settings;
    // Whether every key that was there (and not null) was read. A key that could not be
    // read as its field's type, an unknown dictation key or model, or a list with one
    // unreadable element leaves its field at the default and this false. Keys other than the
    // 16 are ignored and do not count.
    bool readWhole = true;
};

// Reads a stored record key by key, starting from the defaults: a missing or null key keeps
// its field's default, and so does one that cannot be read (a list takes its default when any
// element cannot be read). None when the bytes are not a JSON object at all.
std::optional<DecodedSettings> decodeSettings(std::string_view data);

// The compact JSON form stored under "settings.v1". Text that is not well-formed UTF-8 is
// written with U+FFFD in place of the bad bytes, so that one bad character never keeps the
// rest of the record from being saved.
std::string encodeSettings(const TalvoroSettings& settings);

}  // namespace talvoro
