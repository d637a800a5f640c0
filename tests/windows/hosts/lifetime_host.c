/* A Windows host of the tests' own, written in C from the interface header alone, that uses
   the module the way calibration-management hosts do under the system's COM runtime:

     lifetime_host threads PORT...      a worker thread for each port, all at once, each with
                                        COM of its own: create, Open, GetId and Close when
                                        the session opened, Release, CoUninitialize and end;
                                        then the module must be gone from the process, which
                                        runs on
     lifetime_host session PORT         one session on the main thread; then DllCanUnloadNow
                                        says S_OK and CoFreeUnusedLibrariesEx unloads it
     lifetime_host create PROGID...     the class of each ProgID created and released

   Each step's outcome is printed (HRESULTs in hex, FCI statuses as numbers). Exit 0 when the
   objects were created and, for threads and session, the module was unloaded as asked; else 1
   and a line on standard error that says what was not. Whether the sessions opened is for the
   caller to judge. A thread that does not finish exiting within a minute ends the process
   with 3. */
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fci/fci.h"

#define MODULE_NAME "HVC740.DLL"
#define MAX_WORKERS 16
#define THREAD_EXIT_LIMIT_MS 60000

typedef struct Worker {
  int port;
  HRESULT created;
  tagFCISTATUS opened;
  tagFCISTATUS identified;
  tagFCISTATUS closed;
  char model[32];
} Worker;

static CLSID g_class;
/* One instrument on the line: the sessions of the threads take turns, their lives overlap. */
static CRITICAL_SECTION g_line;

static void Narrow(const WCHAR* wide, char* text, size_t size) {
  size_t i = 0;
  for (; wide != NULL && wide[i] != 0 && i + 1 < size; ++i) text[i] = (char)(wide[i] < 128 ? wide[i] : '?');
  text[i] = '\0';
}

static void InitWorker(Worker* worker, int port) {
  memset(worker, 0, sizeof *worker);
  worker->port = port;
  worker->created = E_FAIL;
  worker->opened = worker->identified = worker->closed = FCI_FAILED;
}

static void RunSession(ICalibratorInfo* info, Worker* worker) {
  LONG session = 0;
  LONG capabilities = 0;
  LPWSTR manufacturer = NULL;
  LPWSTR model = NULL;
  LPWSTR serial = NULL;
  EnterCriticalSection(&g_line);
  info->lpVtbl->Open(info, worker->port, &session, &capabilities, &worker->opened);
  if (worker->opened == FCI_OK) {
    info->lpVtbl->GetId(info, session, &manufacturer, &model, &serial, &worker->identified);
    Narrow(model, worker->model, sizeof worker->model);
    CoTaskMemFree(manufacturer);
    CoTaskMemFree(model);
    CoTaskMemFree(serial);
    info->lpVtbl->Close(info, session, &worker->closed);
  }
  LeaveCriticalSection(&g_line);
}

static DWORD WINAPI WorkerMain(LPVOID argument) {
  Worker* worker = (Worker*)argument;
  ICalibratorInfo* info = NULL;
  HRESULT hr = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    worker->created = hr;
    return 1;
  }
  worker->created = CoCreateInstance(&g_class, NULL, CLSCTX_INPROC_SERVER, &IID_ICalibratorInfo, (void**)&info);
  if (SUCCEEDED(worker->created)) {
    RunSession(info, worker);
    info->lpVtbl->Release(info);
  }
  CoUninitialize();
  return 0;
}

static int ModuleLoaded(void) { return GetModuleHandleA(MODULE_NAME) != NULL; }

static int Threads(int count, char** ports) {
  HANDLE threads[MAX_WORKERS];
  Worker workers[MAX_WORKERS];
  int failed = 0;
  int i;
  InitializeCriticalSection(&g_line);
  for (i = 0; i < count; ++i) {
    InitWorker(&workers[i], atoi(ports[i]));
    threads[i] = CreateThread(NULL, 0, WorkerMain, &workers[i], 0, NULL);
    if (threads[i] == NULL) {
      fprintf(stderr, "lifetime_host: thread %d could not be started\n", i + 1);
      return 1;
    }
  }
  if (WaitForMultipleObjects((DWORD)count, threads, TRUE, THREAD_EXIT_LIMIT_MS) != WAIT_OBJECT_0) {
    for (i = 0; i < count; ++i) {
      if (WaitForSingleObject(threads[i], 0) != WAIT_OBJECT_0)
        fprintf(stderr, "lifetime_host: worker thread %d did not finish exiting within %d s\n", i + 1,
                THREAD_EXIT_LIMIT_MS / 1000);
    }
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  for (i = 0; i < count; ++i) {
    CloseHandle(threads[i]);
    printf("thread %d port %d: CoCreateInstance 0x%08lx, Open %d, GetId %d (%s), Close %d\n", i + 1, workers[i].port,
           (unsigned long)workers[i].created, (int)workers[i].opened, (int)workers[i].identified, workers[i].model,
           (int)workers[i].closed);
    if (FAILED(workers[i].created)) {
      fprintf(stderr, "lifetime_host: thread %d could not create the driver\n", i + 1);
      failed = 1;
    }
  }
  DeleteCriticalSection(&g_line);
  /* Each apartment released the module as it ended; nothing else may hold it. */
  printf("module loaded after the threads ended: %s\n", ModuleLoaded() ? "yes" : "no");
  if (ModuleLoaded()) {
    fprintf(stderr, "lifetime_host: " MODULE_NAME " is still loaded after every thread that used it ended\n");
    failed = 1;
  }
  return failed;
}

static int Session(int port) {
  Worker worker;
  ICalibratorInfo* info = NULL;
  HRESULT can_unload = E_FAIL;
  HMODULE module;
  InitWorker(&worker, port);
  InitializeCriticalSection(&g_line);
  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) return 1;
  worker.created = CoCreateInstance(&g_class, NULL, CLSCTX_INPROC_SERVER, &IID_ICalibratorInfo, (void**)&info);
  if (FAILED(worker.created)) {
    fprintf(stderr, "lifetime_host: CoCreateInstance failed with 0x%08lx\n", (unsigned long)worker.created);
    return 1;
  }
  RunSession(info, &worker);
  info->lpVtbl->Release(info);
  DeleteCriticalSection(&g_line);
  printf("session: Open %d, GetId %d (%s), Close %d\n", (int)worker.opened, (int)worker.identified, worker.model,
         (int)worker.closed);
  module = GetModuleHandleA(MODULE_NAME);
  if (module != NULL) {
    FARPROC found = GetProcAddress(module, "DllCanUnloadNow");
    HRESULT(STDAPICALLTYPE * entry)(void) = NULL;
    memcpy(&entry, &found, sizeof entry);
    if (entry != NULL) can_unload = entry();
  }
  CoFreeUnusedLibrariesEx(0, 0);
  printf("DllCanUnloadNow 0x%08lx, module loaded after CoFreeUnusedLibrariesEx: %s\n", (unsigned long)can_unload,
         ModuleLoaded() ? "yes" : "no");
  CoUninitialize();
  if (can_unload != S_OK) {
    fprintf(stderr, "lifetime_host: DllCanUnloadNow did not say S_OK with no object left\n");
    return 1;
  }
  if (ModuleLoaded()) {
    fprintf(stderr, "lifetime_host: " MODULE_NAME " is still loaded after CoFreeUnusedLibrariesEx(0, 0)\n");
    return 1;
  }
  return 0;
}

static int Create(int count, char** prog_ids) {
  int failed = 0;
  int i;
  if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) return 1;
  for (i = 0; i < count; ++i) {
    WCHAR wide[128];
    CLSID clsid;
    ICalibratorInfo* info = NULL;
    HRESULT created = E_FAIL;
    const HRESULT found =
        MultiByteToWideChar(CP_ACP, 0, prog_ids[i], -1, wide, 128) != 0 ? CLSIDFromProgID(wide, &clsid) : E_INVALIDARG;
    if (SUCCEEDED(found)) {
      created = CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_ICalibratorInfo, (void**)&info);
      if (SUCCEEDED(created)) info->lpVtbl->Release(info);
    }
    printf("%s: CLSIDFromProgID 0x%08lx, CoCreateInstance 0x%08lx\n", prog_ids[i], (unsigned long)found,
           (unsigned long)created);
    if (FAILED(created)) {
      fprintf(stderr, "lifetime_host: %s cannot be created\n", prog_ids[i]);
      failed = 1;
    }
  }
  CoUninitialize();
  return failed;
}

int main(int argc, char** argv) {
  setvbuf(stdout, NULL, _IONBF, 0);
  g_class = CLSID_Varek740;
  if (argc >= 3 && argc - 2 <= MAX_WORKERS && strcmp(argv[1], "threads") == 0) return Threads(argc - 2, argv + 2);
  if (argc == 3 && strcmp(argv[1], "session") == 0) return Session(atoi(argv[2]));
  if (argc >= 3 && strcmp(argv[1], "create") == 0) return Create(argc - 2, argv + 2);
  fprintf(stderr, "usage: lifetime_host threads PORT... | session PORT | create PROGID...\n");
  return 2;
}
