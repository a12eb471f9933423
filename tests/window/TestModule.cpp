// A shared library that is not the test executable, for the directory fallbacks that start from a
// module handle.
extern "C" int quorinlog_test_module_marker() { return 1; }
