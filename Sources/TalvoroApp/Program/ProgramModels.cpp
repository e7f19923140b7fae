/*
 * Registers nothing, so the model runtime gains no models here.
 */
#include "TalvoroApp/ProgramModels.h"

namespace talvoro::app {

void registerProgramModels() {}

}  // namespace talvoro::app
