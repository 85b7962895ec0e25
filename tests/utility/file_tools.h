// Whole signals into a recorder and out of a player.
#pragma once

#include <cstdint>
#include <string>

#include "media_file/media_fixtures.h"
#include "platform/audio_frame.h"
#include "utility/file_player.h"
#include "utility/file_recorder.h"
#include "video_coding/video_frame.h"

namespace kavrel::test {

using OwnedPlayer = Owned<FilePlayer, &DestroyFilePlayer>;
using OwnedRecorder = Owned<FileRecorder, &DestroyFileRecorder>;

/// False when a frame was refused.
inline bool Record(FileRecorder& recorder, SampleView signal, int rateHz, uint8_t channels = 1) {
  const auto perChannel = static_cast<uint16_t>(rateHz / 100);
  const size_t step = size_t{perChannel} * channels;
  AudioFrame frame;
  for (size_t i = 0; i + step <= signal.size(); i += step) {
    if (frame.UpdateFrame(-1, 0, &signal[i], perChannel, rateHz, kNormalSpeech, kVadActive,
                          channels) != 0)
      return false;
    if (recorder.RecordAudioToFile(frame) != 0) return false;
  }
  return true;
}

/// Plays to the end, or `blocks` of 10 ms. Each goes to a buffer without a sample to spare.
inline Samples Play(FilePlayer& player, int rateHz, size_t blocks = 10000) {
  Samples played;
  Samples block(static_cast<size_t>(rateHz / 100));
  int32_t length = 0;
  while (blocks-- > 0 && player.Get10msAudioFromFile(block.data(), length, rateHz) == 0 &&
         length > 0) {
    played.insert(played.end(), block.begin(), block.begin() + length);
  }
  return played;
}

/// A smooth pattern that moves with `number`.
inline VideoFrame Picture(uint32_t width, uint32_t height, uint32_t number) {
  Bytes pixels(I420Length(width, height));
  for (uint32_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>(20 + i % width + i / width + number);
  VideoFrame frame;
  frame.width = width;
  frame.height = height;
  static_cast<void>(frame.buffer.Assign(pixels));  // A picture this small always fits.
  return frame;
}

inline Bytes Pixels(const VideoFrame& frame) {
  return {frame.buffer.Bytes().begin(), frame.buffer.Bytes().end()};
}

/// Every picture of an AVI file, one after the other, as the player hands them out.
inline Bytes PlayedPictures(FilePlayer& player, const std::string& path) {
  Bytes pixels;
  if (player.StartPlayingVideoFile(path.c_str(), false, true) != 0) return pixels;
  for (VideoFrame frame;
       player.TimeUntilNextVideoFrame() >= 0 && player.GetVideoFromFile(frame) == 0;) {
    pixels.insert(pixels.end(), frame.buffer.Bytes().begin(), frame.buffer.Bytes().end());
  }
  static_cast<void>(
      player.StopPlayingFile());  // The file has played to its end, which leaves the player idle.
  return pixels;
}

}  // namespace kavrel::test
