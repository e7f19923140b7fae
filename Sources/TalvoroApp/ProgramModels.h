#pragma once

namespace talvoro::app {

// Makes the speech models that a build of the program brings with it known to the model
// runtime, before the controller is made. The application brings none: its models are
// downloaded. A build for tests registers scripted ones here.
void registerProgramModels();

}  // namespace talvoro::app
