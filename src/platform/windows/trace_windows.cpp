// The columns of a trace line that come from the system.

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>

#include "platform/log/trace_impl.h"
#include "platform/text.h"

namespace kavrel {
namespace {

class TraceWindows final : public TraceImpl {
 public:
  // Called here and not in the base class, because virtual calls made while the base is
  // constructed or destroyed would not reach the overrides below.
  TraceWindows() { StartThread(); }
  ~TraceWindows() override { StopThread(); }

 private:
  void AddTime(TraceLineBuilder& line, TraceLevel level) override {
    constexpr uint32_t kMaxShownMs = 99999;
    constexpr uint32_t kMaxPlausibleMs = 0xFFFFFFF;  // More means another thread overtook us.

    SYSTEMTIME utc;
    GetSystemTime(&utc);
    const uint32_t now = timeGetTime();
    auto& previous = level == kTraceApiCall ? _previousApiTick : _previousTick;
    // The exchange is one atomic step, so no two threads measure from the same stored tick.
    // Unsigned subtraction spans the wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms. If
    // another thread stored 105 before this one stores 100, the difference is 0xFFFFFFFB and shows
    // as 0.
    const uint32_t sinceMs = now - previous.exchange(now, std::memory_order_relaxed);
    line.Format("(%2u:%2u:%2u:%3u |%5u) ", utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds,
                sinceMs > kMaxPlausibleMs ? 0 : std::min(sinceMs, kMaxShownMs));
  }

  void AddThreadId(TraceLineBuilder& line) override { line.Format("%10u; ", CurrentThreadId()); }

  void AddDateTimeInfo(TraceLineBuilder& line) override {
    _previousApiTick = _previousTick = timeGetTime();

    constexpr int kSize = 64;
    // Zeroed so that a failed call below leaves an empty string.
    WCHAR date[kSize] = {};
    WCHAR time[kSize] = {};
    SYSTEMTIME local;
    GetLocalTime(&local);
    GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &local, L"MMM dd yyyy", date, kSize);
    GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &local, L"HH':'mm':'ss", time, kSize);
    line.Format("Local Date: %s Local Time: %s", ToUtf8(date).c_str(), ToUtf8(time).c_str());
  }

  void AddBuildInfo(TraceLineBuilder& line) override {
    line.Format("Build info: %s", __DATE__ " " __TIME__);
  }

  std::atomic<uint32_t> _previousApiTick = 0;
  std::atomic<uint32_t> _previousTick = 0;
};

}  // namespace

std::unique_ptr<TraceImpl> TraceImpl::Create() { return std::make_unique<TraceWindows>(); }

}  // namespace kavrel
