#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>

#include "Platform/Net/URL.h"
#include "Platform/Net/URLSession.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Fetches single assets (lexicons, small model resources) that lie outside a repository's
// required files, each to one local place, unless it is already there. It neither retries
// nor sends a token nor looks at the offline switch: callers that need these do it around it.
class AssetDownloader {
  public:
    AssetDownloader() = delete;

    using DataWriter =
        std::function<void(const std::string& bytes, const std::filesystem::path& destination)>;
    using FileMover = std::function<void(const std::filesystem::path& temporaryFile,
                                         const std::filesystem::path& destination)>;

    // Writes the bytes through a temporary file that replaces the destination at the end.
    static void defaultDataWriter(const std::string& bytes,
                                  const std::filesystem::path& destination);
    // Removes what lies at the destination, then moves the temporary file there.
    static void defaultFileMover(const std::filesystem::path& temporaryFile,
                                 const std::filesystem::path& destination);

    // How the fetched bytes reach the destination: held in memory and handed to a writer, or
    // received into a temporary file and handed to a mover.
    struct TransferMode {
        struct Data {
            DataWriter writer;
        };
        struct File {
            FileMover mover;
        };

        static TransferMode data(DataWriter writer = defaultDataWriter) {
            return {Data{std::move(writer)}};
        }
        static TransferMode file(FileMover mover = defaultFileMover) {
            return {File{std::move(mover)}};
        }

        std::variant<Data, File> value;
    };

    struct Descriptor {
        // Names the asset in log lines and errors.
        std::string description;
        platform::net::URL remoteURL;
        std::filesystem::path destinationURL;
        bool skipIfExists = true;
        TransferMode transferMode = TransferMode::file();
    };

    class Error : public std::runtime_error {
      public:
        enum class Case { invalidResponse };

        // The asset and the HTTP status (-1 when the answer was not an HTTP answer).
        static Error invalidResponse(std::string description, int statusCode);

        Case errorCase() const { return case_; }
        const std::string& description() const { return description_; }
        int statusCode() const { return statusCode_; }

      private:
        Error(Case errorCase, std::string description, int statusCode);

        Case case_;
        std::string description_;
        int statusCode_;
    };

    // Returns the destination, fetching the asset first unless `skipIfExists` is on and
    // something already lies there. A failed answer leaves the destination as it was.
    static std::filesystem::path ensure(const Descriptor& descriptor,
                                        platform::net::URLSession& session,
                                        const AppLogger& logger);

    // The body of a successful answer, kept in memory only.
    static std::string fetchData(const platform::net::URL& url, const std::string& description,
                                 platform::net::URLSession& session, const AppLogger& logger);
};

}  // namespace sonavex
