// Under LeakSanitizer: fontconfig, which Qt's font database loads, keeps a small cache for the
// life of the process that it never frees. Our own allocations stay checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
