// Fontconfig, which Qt loads to lay out text, keeps its caches for the life of the process
// and never frees them; the leak checker of the sanitizer build is told to look past them,
// so that it still reports every leak of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
