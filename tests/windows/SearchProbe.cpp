// Programs that close the library search too late or never, which the check of the program's
// start (search-first) must refuse: main first asks the tick count, then closes the search
// (SEARCH_PROBE_LATE), or closes it only in a function that main never calls.
#include <windows.h>

#include <cstdio>

namespace dravo::core {
// Named as the toolkit's, which the check looks for.
bool restrictLibrarySearch() { return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE; }
}  // namespace dravo::core

#ifndef SEARCH_PROBE_LATE
bool neverCalled() { return dravo::core::restrictLibrarySearch(); }
#endif

int main() {
    const DWORD ticks = GetTickCount();
#ifdef SEARCH_PROBE_LATE
    dravo::core::restrictLibrarySearch();
#endif
    std::printf("%lu\n", static_cast<unsigned long>(ticks));
    return 0;
}
