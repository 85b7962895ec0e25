#include "base/secure_random.h"

#include <windows.h>

#include <utility>

namespace kavrel::base {

bool SecureRandom::Init(std::span<const uint8_t>) {
  if (_generator) return true;
  auto library = DynamicLibrary::FromSystemDirectory("advapi32.dll");
  if (!library.Find("SystemFunction036", _generator)) return false;
  _library = std::move(library);
  return true;
}

bool SecureRandom::Generate(std::span<uint8_t> buffer) {
  using Generator = BOOLEAN(WINAPI*)(void*, ULONG);
  if (!std::in_range<ULONG>(buffer.size()) || !Init()) return false;
  const auto generate = reinterpret_cast<Generator>(_generator);
  return generate(buffer.data(), static_cast<ULONG>(buffer.size())) != FALSE;
}

}  // namespace kavrel::base
