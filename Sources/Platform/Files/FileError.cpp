/*
 * Translates system error codes into Cocoa file errors and recognises missing files afterwards.
 * fileError reduces the code to an errno value, picks the reading or writing mapping by the
 * access, and keeps the errno as a POSIX error underneath. isMissingFileError searches such a
 * chain.
 */
#include "Platform/Files/FileError.h"

#include <cerrno>
#include <memory>

#include "Platform/Errors/CocoaError.h"

namespace platform::files {

namespace {

CocoaErrorCode readingCode(int value) {
    switch (value) {
        case ENOENT:
        case ENOTDIR:
            return CocoaErrorCode::fileReadNoSuchFile;
        case EACCES:
        case EPERM:
            return CocoaErrorCode::fileReadNoPermission;
        case ENAMETOOLONG:
            return CocoaErrorCode::fileReadInvalidFileName;
        case EFBIG:
            return CocoaErrorCode::fileReadTooLarge;
        default:
            return CocoaErrorCode::fileReadUnknown;
    }
}

CocoaErrorCode writingCode(int value) {
    switch (value) {
        case ENOENT:
        case ENOTDIR:
            return CocoaErrorCode::fileNoSuchFile;
        case EACCES:
        case EPERM:
            return CocoaErrorCode::fileWriteNoPermission;
        case EEXIST:
        case ENOTEMPTY:
            return CocoaErrorCode::fileWriteFileExists;
        case ENAMETOOLONG:
            return CocoaErrorCode::fileWriteInvalidFileName;
        case ENOSPC:
        case EDQUOT:
            return CocoaErrorCode::fileWriteOutOfSpace;
        case EROFS:
            return CocoaErrorCode::fileWriteVolumeReadOnly;
        default:
            return CocoaErrorCode::fileWriteUnknown;
    }
}

}  // namespace

Error fileError(std::error_code code, const std::filesystem::path& path, FileAccess access) {
    // Only these two categories are taken to carry errno numbers; a value from another would be
    // misread, so it becomes EIO, which both mappings send to their unknown code. The description
    // still has the original message.
    const int value =
        code.category() == std::generic_category() || code.category() == std::system_category()
            ? code.value()
            : EIO;
    // ENOENT gives code 260 when reading and code 4 when writing, with the same POSIX error
    // beneath.
    const auto cocoaCode = access == FileAccess::reading ? readingCode(value) : writingCode(value);
    return cocoaError(cocoaCode,
                      {.localizedDescription = "\"" + path.string() + "\": " + code.message(),
                       .filePath = path,
                       .underlyingError = std::make_shared<Error>(posixError(value))});
}

bool isMissingFileError(const Error& error) {
    return anyInChain(error, [](const Error& link) {
        // ENOTDIR counts as missing too when it came through fileError, since both mappings turn
        // it into these codes; a bare POSIX ENOTDIR does not.
        return isCocoaError(link, CocoaErrorCode::fileNoSuchFile) ||
               isCocoaError(link, CocoaErrorCode::fileReadNoSuchFile) ||
               link.matches(kPOSIXErrorDomain, ENOENT);
    });
}

}  // namespace platform::files
