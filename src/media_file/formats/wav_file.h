// RIFF/WAVE files: 8- and 16-bit PCM, A-law and mu-law, mono or stereo, read 10 ms at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "media_file/module_file_utility.h"
#include "media_file/riff.h"

namespace kavrel {

struct WavHeader {
  /// The size of the header that we write.
  static constexpr size_t kBytes = 44;

  WaveFormat format;
  uint32_t dataBytes = 0;
};

/// Leaves the stream at the first sample.
[[nodiscard]] std::optional<WavHeader> ReadWavHeader(InStream& stream, const Tracer& trace);

/// The reader delivers samples in the file's own coding and leaves out a last partial block.
/// Null when the file cannot be played.
[[nodiscard]] std::unique_ptr<MediaReader> InitWavReading(int32_t id, InStream& stream,
                                                          PlayRange range);

/// Writes a header whose sizes are 0 until the writer is finished. Null for any codec but L16, PCMU
/// and PCMA, and when the header cannot be written.
[[nodiscard]] std::unique_ptr<MediaWriter> InitWavWriting(int32_t id, OutStream& stream,
                                                          const CodecInst& codec);

/// Fills in the sizes of a file that a writer had to leave unfinished, from what reached the disk.
void RepairWavHeader(const char* fileNameUTF8);

}  // namespace kavrel
