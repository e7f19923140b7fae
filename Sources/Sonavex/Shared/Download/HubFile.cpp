/*
 * Gets one file of a hub repository at its "main" revision, either into memory or onto disk. Both
 * fetch and fetchToFile go through fetchAnswer, which applies the offline switch, sends over the
 * shared hub session and throws on a status that is not a success, so neither handles a failed
 * answer's body.
 */
#include "Sonavex/Shared/Download/HubFile.h"

#include <utility>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AssetDownloader.h"
#include "Sonavex/Shared/Download/DownloadError.h"
#include "Sonavex/Shared/Download/HFClient.h"
#include "Sonavex/Shared/Download/ModelRegistry.h"

namespace sonavex::HubFile {

namespace {

struct Answer {
    std::string body;
    int statusCode = 0;
};

Answer fetchAnswer(const Request& request, const AppLogger& logger) {
    // The switch stops only requests marked refusedOffline; others are sent even while it is on.
    if (request.refusedOffline && HFClient::offlineMode()) {
        throw DownloadError::networkDisabled("fetch(" + request.description + ")");
    }
    const auto address = url(request.repo, request.path);
    logger.debug("Fetching " + request.description + " from " + address.absoluteString());
    auto [body, response] = HFClient::session().data(address);
    if (!response.isSuccess()) {
        throw AssetDownloader::Error::invalidResponse(request.description, response.statusCode);
    }
    return {std::move(body), response.statusCode};
}

}  // namespace

platform::net::URL url(Repo repo, std::string_view path) {
    return ModelRegistry::resolveModel(remotePath(repo), path, "main");
}

std::string fetch(const Request& request, const AppLogger& logger) {
    return fetchAnswer(request, logger).body;
}

std::size_t fetchToFile(const Request& request, const std::filesystem::path& destination,
                        const BodyCheck& check, const AppLogger& logger) {
    const Answer answer = fetchAnswer(request, logger);
    // The check is optional, and calling an empty std::function would throw. It runs before the
    // write, so a body it rejects by throwing never reaches the destination.
    if (check) {
        check(answer.body, answer.statusCode);
    }
    platform::files::writeAtomically(destination, answer.body);
    return answer.body.size();
}

}  // namespace sonavex::HubFile
