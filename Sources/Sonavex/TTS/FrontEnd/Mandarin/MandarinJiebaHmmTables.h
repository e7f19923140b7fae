#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "Sonavex/TTS/Shared/PronunciationLexicon.h"

namespace sonavex {

// The tags of the jieba word splitter: a character begins, continues or ends a word, or is a
// word alone. The value is the state's index in every table.
enum class JiebaHmmState { begin = 0, middle = 1, end = 2, single = 3 };

// The three log-probability tables of the jieba hidden Markov model, with their binary files:
// raw little-endian single-precision floats without header. An immutable value.
struct MandarinJiebaHmmTables {
    using Row = std::array<double, 4>;
    using Emissions = std::unordered_map<std::string, Row, LexiconWordHash, std::equal_to<>>;

    // The emission value in every state of a character the emission table does not hold.
    static constexpr double unknownCharLogProb = -3.14e38;

    // Why table files cannot serve; `what()` is the description.
    class LoadError : public std::runtime_error {
      public:
        // "Jieba HMM table <name> has size <actual> bytes, expected <expected>"
        static LoadError wrongSize(const std::string& name, std::size_t expected,
                                   std::size_t actual);
        // "Jieba HMM table <payload> is truncated"
        static LoadError truncated(const std::string& payload);

      private:
        using std::runtime_error::runtime_error;
    };

    // Start per state, transitions as trans[from][to], emissions per character (one scalar).
    MandarinJiebaHmmTables(Row start, std::array<Row, 4> trans, Emissions emit);

    // Parses the three files' contents: the start table of exactly 16 bytes, the transition
    // table of exactly 64 bytes (row by row), then the emission records of 20 bytes, each a
    // 32-bit code point and its four values; a later record of a code point replaces an
    // earlier one. Checked in that order; the first fault throws LoadError.
    MandarinJiebaHmmTables(std::string_view startData, std::string_view transData,
                           std::string_view emitData);

    // Reads "jieba_hmm_start.bin", "jieba_hmm_trans.bin" and "jieba_hmm_emit.bin" from the
    // folder, in that order; a read error passes through unchanged and stops the reading.
    static MandarinJiebaHmmTables load(const std::filesystem::path& directory);

    // The contents of the three files, start, transitions and emissions, values rounded to
    // single precision and emission records in ascending order of code point.
    struct Files {
        std::string start;
        std::string trans;
        std::string emit;
    };
    Files encoded() const;

    bool operator==(const MandarinJiebaHmmTables&) const = default;

    Row start;
    std::array<Row, 4> trans;
    Emissions emit;
};

}  // namespace sonavex
