#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Time/Clock.h"

namespace platform::defaults {

// A domain of user defaults: small values under text keys, kept for the application between
// launches. Each domain is one JSON file, "<domain>.json", in the folder "user-defaults" of
// the XDG config folder (see userDefaultsDirectory()); the application's own domain is named
// by its identifier, a suite (another application's domain) by its own name.
//
// - Values keep their type: data (any bytes, kept byte for byte), Boolean, number, text and
//   date. Reading a value as another type than the one it was stored with gives none, as
//   does a missing key or an entry this class did not write.
// - Every read goes to the file and every change rewrites it whole, atomically, so two
//   objects of one domain (or two processes) see each other's changes, and a crash leaves the
//   old or the new file. Changes are serialised per object; objects of one domain that change
//   it at the same moment may lose one of the two changes.
// - A file that is not a JSON object, or that nests arrays and objects more than 64 deep, reads
//   as empty. Before the first change replaces it, its bytes are set aside beside it as
//   "<domain>.unreadable.json" (replacing an older copy), so that nothing stored is lost
//   without a trace; one that cannot be opened or read at all reads as empty too, and is moved
//   there whole.
// - The file is indented down to the values under their type; anything nested deeper (in
//   entries of others) is written compactly, so a rewrite never grows with the nesting.
// - The files are the user's alone: written 0600, in a folder made 0700 (the folders above it
//   are made as any other), whatever the umask.
// - Changes throw platform errors when the file cannot be written; reads never throw.
class UserDefaults {
  public:
    // The application's own domain, named by its identifier. Throws std::invalid_argument
    // when the identifier cannot be a file name.
    static UserDefaults standard(std::string applicationIdentifier);
    // The domain of that name; none when the name cannot be a file name (empty, "." or "..",
    // holding "/" or a NUL character, or too long for the file system).
    static std::optional<UserDefaults> suite(std::string_view name);

    // The folder holding every domain's file, read from the environment at the call.
    static std::filesystem::path folder();

    UserDefaults(UserDefaults&&) noexcept = default;
    UserDefaults& operator=(UserDefaults&&) noexcept = default;

    const std::string& domain() const { return domain_; }
    // The domain's file, fixed when the object was made.
    const std::filesystem::path& filePath() const { return filePath_; }

    std::optional<std::string> data(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::optional<time::Clock::TimePoint> date(std::string_view key) const;

    void setData(std::string_view key, std::string_view bytes);
    void setBoolean(std::string_view key, bool value);
    // A finite number; throws std::invalid_argument for infinities and NaN, which the file
    // cannot hold.
    void setNumber(std::string_view key, double value);
    // Well-formed UTF-8; throws std::invalid_argument otherwise (bytes go in as data).
    void setText(std::string_view key, std::string_view value);
    void setDate(std::string_view key, time::Clock::TimePoint value);
    // Removes the key's value; a missing key is no failure.
    void removeObject(std::string_view key);

    // When the file is there but cannot be read (see above): sets it aside now, as the first
    // change would, and answers where it is kept; none when the file reads or is not there.
    // Throws a platform error when it cannot be set aside; the file then stays as it is, and so
    // does every change until it can be.
    std::optional<std::filesystem::path> setAsideUnreadableFile();

  private:
    UserDefaults(std::string domain, std::filesystem::path filePath);

    std::string domain_;
    std::filesystem::path filePath_;
    std::unique_ptr<std::mutex> changing_ = std::make_unique<std::mutex>();
};

}  // namespace platform::defaults
