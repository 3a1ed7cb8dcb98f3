// A library, loaded by its full path, that imports its neighbour (Neighbour.cpp) from beside it.
extern "C" __declspec(dllimport) int searchProbeNeighbour();
extern "C" __declspec(dllexport) int searchProbeImporter() { return searchProbeNeighbour() + 1; }
