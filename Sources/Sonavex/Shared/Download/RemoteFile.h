#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sonavex {

// One file of a model hub repository, as the hub lists it.
struct RemoteFile {
    // The hub's identifier of a file's content.
    struct ContentID {
        enum class Case {
            // The SHA-256 of a file kept in the hub's large-file storage (hexadecimal).
            lfsSHA256,
            // The git blob SHA-1 of a file kept directly in the repository (hexadecimal).
            gitBlobSHA1,
        };

        static ContentID lfsSHA256(std::string digest) {
            return {Case::lfsSHA256, std::move(digest)};
        }
        static ContentID gitBlobSHA1(std::string digest) {
            return {Case::gitBlobSHA1, std::move(digest)};
        }

        Case idCase = Case::lfsSHA256;
        std::string value;

        bool operator==(const ContentID&) const = default;
    };

    // The file's full path inside the repository.
    std::string path;
    // Bytes as listed; -1 when the listing gave no integer size.
    std::int64_t size = -1;
    std::optional<ContentID> contentID;

    bool operator==(const RemoteFile&) const = default;
};

}  // namespace sonavex
