/*
 * Opens the file twice, once to learn its size and once to read a header, then divides the size by
 * the format's bytes per millisecond.
 */
#include "media_file/file_duration.h"

#include <algorithm>

#include "media_file/binary_file.h"
#include "media_file/formats/compressed_file.h"
#include "media_file/formats/wav_file.h"
#include "platform/file_stream.h"

namespace kavrel {
namespace {

int64_t WavDuration(InStream& stream, int64_t fileBytes, const Tracer& trace) {
  const auto header = ReadWavHeader(stream, trace);
  // 16000 bytes per second give 16. A rate below 1000 gives 0 and is reported as a failure, which
  // also avoids dividing by zero.
  const int64_t bytesPerMs = header ? header->format.averageBytesPerSecond / 1000 : 0;
  if (bytesPerMs == 0) return trace.Fail("failed to read WAV file header!");
  return std::max<int64_t>(fileBytes - int64_t{WavHeader::kBytes}, 0) / bytesPerMs;
}

}  // namespace

int64_t FileDuration(const char* fileNameUTF8, FileFormat format, const Tracer& trace) {
  BinaryFile file;
  if (!file.Open(fileNameUTF8, BinaryFile::Mode::kRead))
    return trace.Fail("failed to retrieve file size with stat!");
  const auto fileBytes = static_cast<int64_t>(file.Size());
  const auto stream = FileStream::Create();
  if (stream->OpenFile(fileNameUTF8, true) != 0)
    return trace.Fail("failed to open file %s!", fileNameUTF8);

  switch (format) {
    case WavFormat: return WavDuration(*stream, fileBytes, trace);
    // 16-bit mono samples: 16000 * 2 / 1000 = 32 bytes per ms.
    case Pcm16kHzFormat: return fileBytes / 32;
    case Pcm8kHzFormat: return fileBytes / 16;
    case CompressedFormat:
      // Multiplying first keeps the precision: 3800 bytes in 38-byte frames of 20 ms give 2000.
      // Without a known header line, control falls through to the failure.
      if (const IlbcMode* mode = ReadIlbcHeader(*stream))
        return fileBytes * mode->frameMs / mode->frameBytes;
      [[fallthrough]];
    case PreEncodedFormat: return trace.Fail("cannot determine duration of Pre-Encoded file!");
    default: return trace.Fail("unsupported file format %d!", format);
  }
}

}  // namespace kavrel
