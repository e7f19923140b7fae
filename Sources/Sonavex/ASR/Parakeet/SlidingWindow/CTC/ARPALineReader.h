#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Files/FileHandle.h"

namespace sonavex {

// Reads a text file line by line without ever holding the whole of it: the file is read in
// chunks of at most `chunkSize` bytes into a buffer of that size, which grows only to hold a
// line longer than itself. The file is closed when the reader goes away.
class ARPALineReader {
  public:
    // Bytes per read.
    static constexpr std::size_t chunkSize = 65536;

    // A reader at the start of the file; none when the file cannot be opened for reading (it is
    // missing, unreadable or a folder).
    static std::optional<ARPALineReader> open(const std::filesystem::path& path);

    // The next line: the bytes up to the next line feed (or the end of the file, for a last
    // line without one), decoded as UTF-8 and trimmed of white space and line breaks at both
    // ends, so that a carriage return before the line feed goes too. None at the end of the
    // file, and none for a line that is not UTF-8 (endedAtMalformedText() then says so). A
    // failure to read the file is thrown as the file system's error.
    std::optional<std::string> readLine();
    // The same into `line`, whose storage is reused from line to line: false where readLine
    // gives none. For a caller reading millions of lines.
    bool readLine(std::string& line);

    // How many lines readLine has taken from the file, the one it refused included.
    std::size_t lineNumber() const { return lineNumber_; }
    // Whether the last readLine refused a line that is not UTF-8.
    bool endedAtMalformedText() const { return malformed_; }

  private:
    explicit ARPALineReader(platform::files::FileHandle fileHandle)
        : fileHandle_(std::move(fileHandle)) {
        buffer_.reserve(chunkSize);
    }

    // The line decoded and trimmed into `line`; false when it is not UTF-8.
    bool finishLine(std::size_t begin, std::size_t end, std::string& line);

    platform::files::FileHandle fileHandle_;
    // Bytes read but not yet returned start at `start_`; what lies before it was returned.
    std::string buffer_;
    std::size_t start_ = 0;
    // Where the search for the next line feed resumes: the bytes before it hold none.
    std::size_t searched_ = 0;
    bool eof_ = false;
    std::size_t lineNumber_ = 0;
    bool malformed_ = false;
};

}  // namespace sonavex
