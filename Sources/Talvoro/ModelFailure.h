#pragma once

#include <exception>
#include <string>

#include "TalvoroKit/SpeechModel.h"

namespace talvoro {

// What the user reads when the speech model could not be had, in plain words: the model by
// name with its download size, and why. A network that cannot be reached is said to be the
// computer being offline; any other failure is named by its own description.
std::string modelFailureText(kit::SpeechModel model, const std::exception_ptr& error);

// Whether the error says the model server could not be reached at all (no connection, no
// name lookup, no answer).
bool isOffline(const std::exception_ptr& error);

}  // namespace talvoro
