/*
 * Downloads a single asset to a local path, or fetches a body into memory, and turns an
 * unsuccessful answer into an Error carrying its status. ensure() checks for an existing
 * destination, creates the parent directory, fetches, checks the status and only then calls the
 * descriptor's writer or mover, so a failed answer never reaches either. Nothing is kept between
 * calls; the session and logger come from the caller.
 */
#include "Sonavex/Shared/AssetDownloader.h"

#include "Platform/Files/FileManager.h"
#include "Platform/System/TemporaryFileGuard.h"

namespace sonavex {

// The base class is initialised first, so the message reads the description before it is moved
// into the member. Status 404 for "lexicon" gives "Unexpected response (status 404) while
// downloading lexicon".
AssetDownloader::Error::Error(Case errorCase, std::string description, int statusCode)
    : std::runtime_error("Unexpected response (status " + std::to_string(statusCode) +
                         ") while downloading " + description),
      case_(errorCase),
      description_(std::move(description)),
      statusCode_(statusCode) {}

AssetDownloader::Error AssetDownloader::Error::invalidResponse(std::string description,
                                                               int statusCode) {
    return Error(Case::invalidResponse, std::move(description), statusCode);
}

void AssetDownloader::defaultDataWriter(const std::string& bytes,
                                        const std::filesystem::path& destination) {
    platform::files::writeAtomically(destination, bytes);
}

void AssetDownloader::defaultFileMover(const std::filesystem::path& temporaryFile,
                                       const std::filesystem::path& destination) {
    // Whatever was there may vanish meanwhile; only a failure to remove what is there counts.
    platform::files::removeItemIfPresent(destination);
    platform::files::moveItem(temporaryFile, destination);
}

std::filesystem::path AssetDownloader::ensure(const Descriptor& descriptor,
                                              platform::net::URLSession& session,
                                              const AppLogger& logger) {
    const auto& destination = descriptor.destinationURL;
    // Existence alone decides and the content is not examined, so refreshing an asset that is
    // already there needs skipIfExists off.
    if (descriptor.skipIfExists && platform::files::fileExists(destination)) {
        return destination;
    }
    platform::files::createDirectory(destination.parent_path(), true);
    logger.info("Downloading " + descriptor.description + "\u2026");

    // The variant has two alternatives, so the else branch can take File without a test; a third
    // mode would need its own branch, or std::get would throw there.
    if (const auto* data = std::get_if<TransferMode::Data>(&descriptor.transferMode.value)) {
        auto [body, response] = session.data(descriptor.remoteURL);
        if (!response.isSuccess()) {
            throw Error::invalidResponse(descriptor.description, response.statusCode);
        }
        data->writer(body, destination);
    } else {
        const auto& file = std::get<TransferMode::File>(descriptor.transferMode.value);
        auto [temporaryFile, response] = session.download(descriptor.remoteURL);
        // Whatever the mover leaves of the downloaded file goes, as it does on a failure.
        platform::system::TemporaryFileGuard guard(temporaryFile);
        if (!response.isSuccess()) {
            throw Error::invalidResponse(descriptor.description, response.statusCode);
        }
        file.mover(temporaryFile, destination);
    }

    logger.info("Cached " + descriptor.description + " to " + destination.string());
    return destination;
}

std::string AssetDownloader::fetchData(const platform::net::URL& url,
                                       const std::string& description,
                                       platform::net::URLSession& session,
                                       const AppLogger& logger) {
    logger.debug("Fetching " + description + " from " + url.absoluteString());
    auto [body, response] = session.data(url);
    if (!response.isSuccess()) {
        throw Error::invalidResponse(description, response.statusCode);
    }
    // A structured binding is not moved implicitly on return, so without std::move the whole body
    // would be copied.
    return std::move(body);
}

}  // namespace sonavex
