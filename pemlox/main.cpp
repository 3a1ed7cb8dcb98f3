#include "dravo/core/device/System.win.h"
#include "pemlox/Main.h"

int main(int argc, char** argv)
{
    // Before any library is loaded. SetDefaultDllDirectories is a static import of kernel32, so a
    // Windows without it (older than any the program supports) does not start the program at
    // all, rather than run it with the search open.
    dravo::core::restrictLibrarySearch();
    pemlox::ZkMain main;
    return main.run(argc, argv);
}
