#pragma once

#include "Platform/Errors/Error.h"

namespace platform {

// The codes of the Cocoa error domain that the platform reports.
enum class CocoaErrorCode : long {
    fileNoSuchFile = 4,
    fileLocking = 255,
    fileReadUnknown = 256,
    fileReadNoPermission = 257,
    fileReadInvalidFileName = 258,
    fileReadCorruptFile = 259,
    fileReadNoSuchFile = 260,
    fileReadInapplicableStringEncoding = 261,
    fileReadTooLarge = 263,
    fileWriteUnknown = 512,
    fileWriteNoPermission = 513,
    fileWriteInvalidFileName = 514,
    fileWriteFileExists = 516,
    fileWriteOutOfSpace = 640,
    fileWriteVolumeReadOnly = 642,
    userCancelled = 3072,
    coderReadCorrupt = 4864,
    coderValueNotFound = 4865,
};

// A Cocoa error with the given user information.
Error cocoaError(CocoaErrorCode code, Error::UserInfo userInfo = {});

// Whether the error itself (not its chain) is the Cocoa error with this code.
bool isCocoaError(const Error& error, CocoaErrorCode code);

// A POSIX error for an errno value, described by the system's text for it.
Error posixError(int errnoValue);

}  // namespace platform
