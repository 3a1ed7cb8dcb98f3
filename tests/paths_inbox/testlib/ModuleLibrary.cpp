// A real shared library for the library connection tests: one export to resolve, and a
// counter that shows whether two users share one mapping of it.
namespace {
int calls = 0;
}

extern "C" __attribute__((visibility("default"))) int inboxModuleAnswer() { return 42; }
extern "C" __attribute__((visibility("default"))) int inboxModuleCalls() { return ++calls; }
