// A fourth interface of the driver object, private to the hosts of this project and no part of
// the Field Calibrator Interface (not in the type library, nothing registered for it): what the
// driver's own serial layer saw on its port. Where a host shares one platform library with the
// module it sees that directly; where the module carries a serial layer of its own (the Windows
// module links it in), this is the only way a host learns why the driver's port did not open,
// and what came back on it, so that it can tell "no such port" from "no instrument answered".
// C++ only; the driver's own types (no <windows.h> before it).
#pragma once

#include "fci/com_base.h"

// Sees every byte the driver's ports send and receive, on the thread that talks to the port.
// Not reference counted: the host keeps it alive until it has ended the watch.
struct IDriverLineSink {
  virtual void STDMETHODCALLTYPE Sent(const BYTE* bytes, ULONG count) = 0;
  virtual void STDMETHODCALLTYPE Received(const BYTE* bytes, ULONG count) = 0;
};

// The kinds of failure GetOpenFailure gives.
enum tagFCILINEOPEN : INT {
  FCI_LINE_OPENED = 0,  // the last open did not fail
  FCI_LINE_NO_SUCH_DEVICE = 1,
  FCI_LINE_BUSY = 2,
  FCI_LINE_PERMISSION_DENIED = 3,
  FCI_LINE_NOT_A_SERIAL_DEVICE = 4,
  FCI_LINE_OTHER = 5,
};

struct IDriverLine : IUnknown {
  // Why the last port open on the calling thread failed, as the driver's serial layer keeps
  // it: the kind, the device tried and the system's own words, each text cut to fit its
  // buffer and ended with a NUL (a buffer may be null with size 0). E_POINTER for a null kind.
  virtual HRESULT STDMETHODCALLTYPE GetOpenFailure(tagFCILINEOPEN* kind, char* device, ULONG device_size, char* detail,
                                                   ULONG detail_size) = 0;
  // From now on every byte of the driver's ports goes to `sink` too; null ends the watch. One
  // sink per module: a later call replaces an earlier one.
  virtual HRESULT STDMETHODCALLTYPE WatchLine(IDriverLineSink* sink) = 0;
};

// {1A549423-38E2-470D-B288-DFAA778A0A82}
inline constexpr IID IID_IDriverLine = {0x1A549423, 0x38E2, 0x470D, {0xB2, 0x88, 0xDF, 0xAA, 0x77, 0x8A, 0x0A, 0x82}};
