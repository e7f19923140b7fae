// Qt lays out text through fontconfig, whose caches stay allocated for the life of the process
// by design. The sanitizer build's leak checker looks past that library alone, so that every
// leak of ours is still reported.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
