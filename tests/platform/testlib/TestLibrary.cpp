// A real shared library for the module-loading tests.
extern "C" __attribute__((visibility("default"))) int platformTestAnswer() { return 42; }
