// The module's entry point on Windows. The module's static objects are built by the runtime
// before this runs and destroyed after the last call; the module asks for no thread start
// and end notifications, as it keeps nothing per thread.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
