// Under LeakSanitizer: fontconfig, which Qt's font database loads, keeps a small cache for the
// life of the process that it never frees. Our own allocations stay checked.
// Exported: the sanitizer's run-time looks the function up by name, and the build hides every
// symbol that is not marked.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
