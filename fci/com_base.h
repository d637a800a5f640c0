// Base types of the component object model as the driver and its hosts see them on this
// platform: fixed-width integers, GUIDs, HRESULTs and IUnknown. Everything here has the
// size and layout of its Windows counterpart, so records and vtables cross the module
// boundary unchanged.
//
// A Windows host that includes <windows.h> (with the COM declarations, so not lean) before
// the interface header gets the system's own types instead, in C++ as in C; then only the
// macros below that declare interfaces come from here. The driver's own sources never
// include the system's headers and always get the types of this file.
#pragma once

#if defined(_WIN32) && defined(_WINDOWS_)
#define FCI_SYSTEM_COM_TYPES 1
#else
#define FCI_SYSTEM_COM_TYPES 0
#endif

#if FCI_SYSTEM_COM_TYPES
#if !defined(__IUnknown_INTERFACE_DEFINED__)
#error "fci/fci.h after <windows.h> needs the system's COM declarations: include <objbase.h> before it"
#endif

// Interfaces declared with the system's macros: a class with virtual methods in C++, a
// struct with a table of function pointers in C (the three IUnknown methods first).
#define FCI_INTERFACE(name, base) DECLARE_INTERFACE_(name, base)
#define FCI_METHOD(name) STDMETHOD(name)
#define FCI_THIS_ THIS_
#define FCI_PURE PURE
#if defined(__cplusplus) && !defined(CINTERFACE)
#define FCI_IUNKNOWN_METHODS
#else
#define FCI_IUNKNOWN_METHODS                                           \
  STDMETHOD(QueryInterface)(THIS_ REFIID riid, void** ppvObject) PURE; \
  STDMETHOD_(ULONG, AddRef)(THIS) PURE;                                \
  STDMETHOD_(ULONG, Release)(THIS) PURE;
#endif

#else  // the driver's own types

#if !defined(__cplusplus)
#error "in C, fci/fci.h needs <windows.h> and <objbase.h> included before it"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

static_assert(sizeof(WCHAR) == 2);

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT MakeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t code) {
  return code == 0 ? 0 : MakeHResult((code & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT REGDB_E_READREGDB = MakeHResult(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHResult(0x80040151u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9u);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHResult(0x80029C4Au);
constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801Cu);
constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201u);
constexpr HRESULT SELFREG_E_TYPELIB = MakeHResult(0x80040200u);
// ERROR_INSUFFICIENT_BUFFER (122) as an HRESULT: a module path that fills its whole buffer.
constexpr HRESULT HRESULT_INSUFFICIENT_BUFFER = HRESULT_FROM_WIN32(122);
static_assert(HRESULT_INSUFFICIENT_BUFFER == MakeHResult(0x8007007Au));

// Calling conventions of interface methods and of a module's exports. On 32-bit Windows both
// are stdcall, as every COM client and server there expects; elsewhere the platform default.
#if defined(_WIN32)
#define STDMETHODCALLTYPE __stdcall
#define STDAPICALLTYPE __stdcall
#else
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#endif

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {DF0B3D60-548F-101B-8E65-08002B2BD119}
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// Interfaces are abstract structs of pure virtual methods in slot order with no virtual
// destructor, so the vtable is exactly the slot list. Objects are destroyed by Release.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

struct ISupportErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The four exports of an in-process server, looked up by name by a host.
using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
using DllRegisterServerFn = HRESULT(STDAPICALLTYPE*)();
using DllUnregisterServerFn = HRESULT(STDAPICALLTYPE*)();

#define FCI_INTERFACE(name, base) struct name : base
#define FCI_METHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define FCI_THIS_
#define FCI_PURE = 0
#define FCI_IUNKNOWN_METHODS

#endif  // FCI_SYSTEM_COM_TYPES
