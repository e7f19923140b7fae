#pragma once

namespace talvoro::app {

// Points the standard folders where this build of the program keeps its settings and data,
// before anything reads them. The application keeps them in the user's own folders. A build
// for tests, whose models are stand-ins, keeps everything under a root of its own, so that it
// never touches the user's settings, history, login item or model cache.
void useProgramFolders();

}  // namespace talvoro::app
