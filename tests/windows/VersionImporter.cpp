// A program that imports the file version API, as vantrel.exe once did: the import check after
// a link must name version.dll as a library Windows may take from beside the program.
#include <windows.h>

#include <cstdio>

int main(int, char** arguments)
{
    DWORD handle = 0;
    std::printf("version information: %lu bytes\n", GetFileVersionInfoSizeA(arguments[0], &handle));
    return 0;
}
