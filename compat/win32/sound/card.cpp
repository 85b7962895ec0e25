/*
 * Keeps the state of the one simulated sound card and lets a test alter it while streams are
 * running. Changes go through ChangeCard, which takes the card's mutex and brings the running
 * streams up to date before it touches anything. A SoundCard puts its setup in place when
 * constructed and leaves an empty card behind when destroyed. Endpoint lookup and format checks
 * for the sound APIs are here as well.
 */
#include "sound/card.h"

#include <algorithm>

#include "sound/stream.h"

namespace win32 {
namespace {

/// What has been heard up to now was heard with the card as it was.
template <typename Change>
void ChangeCard(Change change) {
  Card& card = TheCard();
  // Held while `change` runs, so a callback given to SoundCard::Change must not call other
  // SoundCard methods, which would deadlock.
  const std::lock_guard lock(card.mutex);
  for (SoundStream* stream : card.running) stream->CatchUp();
  change(card);
}

void Install(SoundCardSetup setup) {
  ChangeCard([&](Card& card) {
    card.setup = std::move(setup);
    // These are not part of the setup and need clearing separately. Otherwise a listener from an
    // earlier test could be called after the things it refers to are gone.
    card.source = nullptr;
    card.listener = nullptr;
    card.echoPath.clear();
  });
}

}  // namespace

SoundEndpoint* Card::Find(EndpointRef ref) {
  auto& endpoints = Endpoints(ref.flow);
  // Points into the setup's vector, so it is good only while the mutex is held and the list is
  // unchanged.
  return ref.index < endpoints.size() ? &endpoints[ref.index] : nullptr;
}

// With endpoint 0 unplugged, 1 ordinary and 2 marked for communication, calls get 2 and everything
// else gets 1. If no plugged-in endpoint is marked, communication falls back to the first one.
std::optional<EndpointRef> Card::Default(Flow flow, bool forCommunication) {
  std::optional<EndpointRef> first;
  for (size_t index = 0; index < Endpoints(flow).size(); ++index) {
    const SoundEndpoint& endpoint = Endpoints(flow)[index];
    if (endpoint.unplugged) continue;
    if (forCommunication && endpoint.forCommunication) return EndpointRef{flow, index};
    if (!first) first = {flow, index};
  }
  return first;
}

std::optional<SoundFormat> AcceptedFormat(const SoundEndpoint& endpoint,
                                          const WAVEFORMATEX& format) {
  const SoundFormat wanted = {format.nSamplesPerSec, format.nChannels};
  // The derived fields must agree with the rate and channels: 48,000 Hz stereo needs a block of 4
  // bytes and 192,000 bytes per second.
  const bool isPcm16 = format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16 &&
                       format.nBlockAlign == 2 * wanted.channels &&
                       format.nAvgBytesPerSec == wanted.rateHz * format.nBlockAlign;
  if (!isPcm16 || std::ranges::count(endpoint.formats, wanted) == 0) return std::nullopt;
  return wanted;
}

void CopyName(std::span<WCHAR> field, std::wstring_view text) {
  // The field must have at least one element. One of 32 takes up to 31 characters, and the
  // terminator goes right after the last one copied.
  field[text.copy(field.data(), field.size() - 1)] = 0;
}

Mixer DefaultMixer() {
  const MixerLine speaker = {
      .type = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
      .controls =
          {{.id = 0, .type = MIXERCONTROL_CONTROLTYPE_VOLUME, .values = {65535}, .wired = true},
           {.id = 1, .type = MIXERCONTROL_CONTROLTYPE_MUTE, .wired = true}},
      .sources = {{.type = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT}}};
  const MixerLine microphone = {
      .type = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
      .controls = {
          {.id = 2, .type = MIXERCONTROL_CONTROLTYPE_VOLUME, .values = {32768}, .wired = true},
          {.id = 3, .type = MIXERCONTROL_CONTROLTYPE_MUTE, .wired = true},
          {.id = 4, .type = MIXERCONTROL_CONTROLTYPE_ONOFF}}};
  return {speaker, {.type = MIXERLINE_COMPONENTTYPE_DST_WAVEIN, .sources = {microphone}}};
}

SoundCard::SoundCard(SoundCardSetup setup) { Install(std::move(setup)); }

SoundCard::~SoundCard() { Install({}); }

void SoundCard::FeedMicrophone(Source source) {
  ChangeCard([&](Card& card) { card.source = std::move(source); });
}

void SoundCard::FeedMicrophone(std::vector<int16_t> mono) {
  // `next` lives in the callback, so each call continues where the last one ended. Each mono
  // sample goes to all channels of a frame, and silence follows the signal's end.
  FeedMicrophone([signal = std::move(mono), next = size_t{0}](std::span<int16_t> samples,
                                                              SoundFormat format) mutable {
    for (size_t i = 0; i < samples.size(); i += format.channels, ++next) {
      std::fill_n(&samples[i], format.channels, next < signal.size() ? signal[next] : 0);
    }
  });
}

void SoundCard::ListenAtSpeaker(Listener listener) {
  ChangeCard([&](Card& card) { card.listener = std::move(listener); });
}

void SoundCard::SetEchoPath(std::vector<EchoTap> taps) {
  ChangeCard([&](Card& card) { card.echoPath = std::move(taps); });
}

void SoundCard::Change(const std::function<void(SoundCardSetup&)>& change) {
  ChangeCard([&](Card& card) { change(card.setup); });
}

SoundCardSetup SoundCard::State() const {
  const std::lock_guard lock(TheCard().mutex);
  return TheCard().setup;
}

}  // namespace win32
