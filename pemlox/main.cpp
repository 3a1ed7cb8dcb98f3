#include "dravo/core/device/System.win.h"
#include "pemlox/Main.h"

int main(int argc, char** argv)
{
    // Before any library is loaded. A Windows that cannot restrict it (none the program
    // supports) still runs the program, as it did before the call existed.
    dravo::core::restrictLibrarySearch();
    pemlox::ZkMain main;
    return main.run(argc, argv);
}
