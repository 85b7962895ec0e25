// The process-wide diagnostic log.
#pragma once

#include <cstdint>

#include "orvane/types.h"

namespace kavrel {

/// The kind of a trace line. A line has one of these bits; the filter is a set of them.
enum TraceLevel : int32_t {
  kTraceStateInfo = 0x0001,
  kTraceWarning = 0x0002,
  kTraceError = 0x0004,
  kTraceCritical = 0x0008,
  kTraceApiCall = 0x0010,
  kTraceModuleCall = 0x0020,
  kTraceMemory = 0x0100,
  kTraceTimer = 0x0200,
  kTraceStream = 0x0400,
  kTraceDebug = 0x0800,
  kTraceDebugInfo = 0x1000,
  kTraceAll = 0xFFFF,
};

/// The module that a trace line comes from.
enum TraceModule : int32_t {
  kTraceVoice = 1,
  kTraceVideo = 2,
  kTraceUtility = 3,
  kTraceRtpRtcp = 4,
  kTraceTransport = 5,
  kTraceSrtp = 6,
  kTraceAudioCoding = 7,
  kTraceAudioMixS = 8,
  kTraceAudioMixC = 9,
  kTraceFile = 10,
  kTraceAudioProcessing = 11,
  kTraceVideoCoding = 16,
  kTraceVideoMixer = 17,
  kTraceAudioDevice = 18,
  kTraceVideoRender = 20,
  kTraceVideoCapture = 21,
  kTraceVideoProcessing = 22,
};

/// Receives trace lines on the thread "Trace".
class TraceCallback {
 public:
  /// `message` is one terminated line; `length` counts the terminator and is at most 255.
  virtual void Print(TraceLevel level, const char* message, int32_t length) = 0;

  virtual ~TraceCallback() = default;
};

/// The log exists while somebody holds a reference to it, as every engine does. A line is formatted
/// and queued by its caller and written by a thread of its own, so no caller waits for a file.
/// Until a file or a callback is set the newest lines are kept in memory. Any thread may call.
class Trace {
 public:
  Trace() = delete;

  /// Takes a reference. The first one creates the log and starts its writer thread.
  static void CreateTrace();

  /// Drops a reference. The last one writes what is still queued and destroys the log.
  static void ReleaseTrace();

  /// Chooses the TraceLevel bits that pass: 0xFF at first, 31 after an engine has been created.
  /// Returns 0.
  static int32_t SetLevelFilter(uint32_t filter);

  /// Names the trace file; null or an empty name closes it. After 100000 lines a single file is
  /// overwritten from its start. With `addFileCounter`, "log.txt" is written as "log_1.txt",
  /// "log_2.txt" and so on instead. Returns 0, or -1 if there is no log or the file cannot be
  /// opened.
  static int32_t SetTraceFile(const char* fileNameUTF8, bool addFileCounter = false);

  /// Sets the receiver of trace lines; null removes it. Once this returns, the previous receiver is
  /// no longer called. Returns 0, or -1 if there is no log.
  static int32_t SetTraceCallback(TraceCallback* callback);

  /// Adds a line if `level` passes the filter. `id` is (engine instance << 16) + channel, with 99
  /// for no channel, or -1 for no instance.
  static void Add(TraceLevel level, TraceModule module, int32_t id, const char* format, ...)
      KAVREL_PRINTF(4, 5);
};

}  // namespace kavrel
