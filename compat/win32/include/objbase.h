// As much of COM as Core Audio needs. Interfaces and classes are told apart by their C++ types.
#pragma once

#include <windows.h>

#include <typeinfo>

// Replaces COM's registered identifiers with C++ run-time type information, so that a class or
// interface is asked for by passing its type_info. Creation calls hand back a void pointer, which
// has to be received as exactly the type that was asked for. Results are signed, with failures
// below zero, and whoever receives an object or a task memory block gives it back through Release
// or CoTaskMemFree.
#define __uuidof(Type) typeid(Type)
using REFIID = const std::type_info&;
// Never defined here, so it can only be passed by pointer.
struct GUID;

// Accepts S_FALSE (1) as well as S_OK (0), so compare with S_OK where the difference counts.
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr auto E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr auto E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr auto E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr auto E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr auto RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
inline constexpr auto REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr auto CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);

struct IUnknown {
  /// The engine never shares a reference, so the first Release deletes the object.
  virtual ULONG Release() = 0;

 protected:
  // Protected, so that deleting through an interface pointer does not compile and Release stays
  // the way to end an object.
  virtual ~IUnknown() = default;
};

inline constexpr DWORD COINIT_MULTITHREADED = 0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 2;
inline constexpr DWORD CLSCTX_ALL = 23;

// S_FALSE means that the thread was already initialised, and it still has to be balanced by
// CoUninitialize. RPC_E_CHANGED_MODE is a failure and must not be.
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();
HRESULT CoCreateInstance(REFIID objectClass, IUnknown* outer, DWORD context, REFIID type,
                         void** object);
void* CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(void* memory);

// Properties

enum VARENUM : WORD { VT_EMPTY = 0, VT_LPWSTR = 31 };
struct PROPVARIANT {
  WORD vt;
  LPWSTR pwszVal;
};
inline void PropVariantInit(PROPVARIANT* value) { *value = {}; }
HRESULT PropVariantClear(PROPVARIANT* value);

inline constexpr DWORD STGM_READ = 0;
enum class PROPERTYKEY { kFriendlyName };
struct IPropertyStore : IUnknown {
  virtual HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
};
