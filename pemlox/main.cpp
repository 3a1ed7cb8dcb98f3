#include "pemlox/Main.h"

int main(int argc, char** argv)
{
    pemlox::ZkMain main;
    return main.run(argc, argv);
}
