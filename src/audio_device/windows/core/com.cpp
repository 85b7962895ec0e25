#include "audio_device/windows/core/com.h"

#include <array>

#include "audio_device/windows/device_text.h"

namespace kavrel {

void TraceErrorDetails(const Tracer& trace, HRESULT result) {
  std::array<WCHAR, 256> buffer{};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(result), 0, buffer.data(), buffer.size(), nullptr);
  std::wstring_view text(buffer.data(), length);
  while (text.ends_with(L'\n') || text.ends_with(L'\r')) {
    text.remove_suffix(1);
  }
  trace.DebugInfo("Error details: %s", ToUtf8(text).c_str());
}

void TraceComError(const Tracer& trace, HRESULT result) {
  trace.DebugInfo("Core Audio method failed (hr=0x%x)", Code(result));
  TraceErrorDetails(trace, result);
}

}  // namespace kavrel
