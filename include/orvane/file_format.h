// The kinds of media file that the engine plays and records.
#pragma once

namespace kavrel {

enum FileFormat : int {
  /// RIFF/WAVE with 8- or 16-bit PCM, A-law or mu-law. The only format that may be stereo.
  WavFormat = 1,
  /// iLBC frames behind a one-line text header (RFC 3952, 4.1).
  CompressedFormat = 2,
  /// AVI with I420 or VP8 video and, optionally, audio. Always a named file, never a stream.
  AviFormat = 3,
  /// One byte that names the codec, then its payloads, each behind a 16-bit length.
  PreEncodedFormat = 4,
  /// Raw 16-bit little-endian mono PCM at 16 kHz.
  Pcm16kHzFormat = 7,
  /// The same at 8 kHz.
  Pcm8kHzFormat = 8,
  /// The same at 32 kHz. It can be played, but neither recorded nor measured.
  Pcm32kHzFormat = 9,
};

}  // namespace kavrel
