/*
 * Imitates COM's start-up, object creation and task memory, and keeps one count of everything
 * still open so that a test can find leaks. Apartment entries, objects and allocations all add to
 * that count and take themselves off when released. Creating an object needs the calling thread to
 * have entered an apartment, or some thread to be in the multithreaded one.
 */
#include "sound/com.h"

#include <atomic>
#include <cstdlib>

namespace win32 {
namespace {

std::atomic<int> openCount = 0;
// While any thread is in the multithreaded apartment, all others are in it by default.
std::atomic<int> multithreadedEntries = 0;
thread_local int entries = 0;
thread_local DWORD apartmentModel = 0;

}  // namespace

void CountCom(int change) { openCount += change; }

int OpenComCount() { return openCount; }

}  // namespace win32

using namespace win32;

HRESULT CoInitializeEx(void*, DWORD model) {
  if (MustFail("CoInitializeEx")) return E_FAIL;
  // A thread's model can change only once all its entries are undone. Nested calls return S_FALSE
  // but still need their own CoUninitialize.
  if (entries > 0 && model != apartmentModel) return RPC_E_CHANGED_MODE;
  apartmentModel = model;
  if (model == COINIT_MULTITHREADED) ++multithreadedEntries;
  CountCom(1);
  return ++entries == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (entries == 0) return;
  if (apartmentModel == COINIT_MULTITHREADED) --multithreadedEntries;
  CountCom(-1);
  --entries;
}

HRESULT CoCreateInstance(REFIID objectClass, IUnknown*, DWORD, REFIID type, void** object) {
  *object = nullptr;
  if (entries == 0 && multithreadedEntries == 0) return CO_E_NOTINITIALIZED;
  return OnCard("CoCreateInstance", [&](const Card& card) {
    if (objectClass != typeid(MMDeviceEnumerator) || !card.setup.hasCoreAudio)
      return REGDB_E_CLASSNOTREG;
    return type == typeid(IMMDeviceEnumerator) ? Answer(object, NewDeviceEnumerator())
                                               : E_NOINTERFACE;
  });
}

void* CoTaskMemAlloc(SIZE_T bytes) {
  CountCom(1);
  return std::malloc(bytes);
}

void CoTaskMemFree(void* memory) {
  if (memory) CountCom(-1);
  std::free(memory);
}

HRESULT PropVariantClear(PROPVARIANT* value) {
  if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
  // Leaves the value empty, so clearing it twice frees the string once.
  PropVariantInit(value);
  return S_OK;
}
