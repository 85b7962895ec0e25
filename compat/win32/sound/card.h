// The state of the simulated sound card.
#pragma once

#include <mmeapi.h>

#include <mutex>
#include <optional>
#include <string_view>

#include "kernel/process_wide.h"
#include "win32_control/sound.h"

namespace win32 {

class SoundStream;

enum class Flow { kRender, kCapture };

/// Names an endpoint without pointing at it, since a test may change the card at any time.
struct EndpointRef {
  Flow flow;
  size_t index;
};

/// The mutex guards the card and every stream on it.
struct Card {
  std::vector<SoundEndpoint>& Endpoints(Flow flow) {
    return flow == Flow::kRender ? setup.speakers : setup.microphones;
  }
  /// Null if it is gone.
  SoundEndpoint* Find(EndpointRef ref);
  std::optional<EndpointRef> Default(Flow flow, bool forCommunication);

  std::mutex mutex;
  SoundCardSetup setup;
  SoundCard::Source source;
  SoundCard::Listener listener;
  std::vector<EchoTap> echoPath;
  std::vector<SoundStream*> running;
};

inline Card& TheCard() { return ProcessWide<Card>(); }

/// Nothing unless `format` is consistent 16-bit PCM that the endpoint takes.
std::optional<SoundFormat> AcceptedFormat(const SoundEndpoint& endpoint,
                                          const WAVEFORMATEX& format);

/// Fills a fixed-size name field, cutting the text to fit.
void CopyName(std::span<WCHAR> field, std::wstring_view text);

}  // namespace win32
