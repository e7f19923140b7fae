/*
 * Names each authorization status by its enumerator, as a view of a string literal that never
 * expires.
 */
#include "Platform/Desktop/MicrophonePermission/MicrophonePermission.h"

namespace platform::microphonepermission {

std::string_view toString(MicrophoneAuthorization status) {
    switch (status) {
        case MicrophoneAuthorization::notDetermined:
            return "notDetermined";
        case MicrophoneAuthorization::restricted:
            return "restricted";
        case MicrophoneAuthorization::denied:
            return "denied";
        case MicrophoneAuthorization::authorized:
            return "authorized";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

}  // namespace platform::microphonepermission
