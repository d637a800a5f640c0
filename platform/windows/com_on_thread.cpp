// COM started on a thread that activates objects, and ended with the thread. A file of its
// own, linked only into the programs that activate: its thread-local record has a destructor,
// which a module must not have (the runtime would hold the module loaded for each thread and
// unload it from inside the thread's exit), and the module never activates anything.
#include <windows.h>
#include <objbase.h>

#include "platform/windows/ole_calls.h"

namespace platform::win {
namespace {

struct ComOnThread {
  bool started = false;
  ~ComOnThread() {
    if (started) CoUninitialize();
  }
};

}  // namespace

void EnsureComStarted() {
  thread_local ComOnThread com;
  if (com.started) return;
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE: already started on this thread by someone else, and still to be balanced.
  com.started = hr == S_OK || hr == S_FALSE;
}

}  // namespace platform::win
