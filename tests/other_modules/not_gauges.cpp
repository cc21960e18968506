// A library that is no gauge module: it exports neither record.
#ifdef _WIN32
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#else
extern "C" int not_a_gauge_module() { return 1; }
#endif
