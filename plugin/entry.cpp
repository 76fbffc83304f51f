#include <windows.h>

// Nothing to set up or tear down: the module keeps no state between calls.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
