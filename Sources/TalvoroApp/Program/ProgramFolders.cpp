/*
 * Leaves the standard folders untouched, so the user's own stay in force.
 */
#include "TalvoroApp/ProgramFolders.h"

namespace talvoro::app {

void useProgramFolders() {}

}  // namespace talvoro::app
