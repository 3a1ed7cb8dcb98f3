// A library that a module-like library imports from its own directory.
extern "C" __declspec(dllexport) int searchProbeNeighbour() { return 7; }
