// Control of the simulated sound card, which is the same card behind Core Audio, Wave and the
// mixers. Left alone it has one speaker, which discards, and one microphone, which hears a
// speech-like signal with pauses. It follows the stand-in's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace win32 {

/// Interleaved 16-bit PCM.
struct SoundFormat {
  uint32_t rateHz = 48000;
  uint16_t channels = 2;

  bool operator==(const SoundFormat&) const = default;
};

/// A speaker or a microphone.
struct SoundEndpoint {
  std::wstring name = L"Simulated endpoint";
  std::wstring id = L"{simulated}";
  /// What it can be opened with. The first is Core Audio's mix format.
  std::vector<SoundFormat> formats = {{48000, 2}, {48000, 1}};
  /// The first endpoint is the default for everything, unless one is marked for communication.
  bool forCommunication = false;

  /// Missing from Core Audio's active list, and every call on it fails.
  bool unplugged = false;
  /// Core Audio lists it but cannot open a stream on it. Wave still can.
  bool busy = false;
  /// Moves no audio and signals nothing.
  bool stalled = false;
  /// The pace of its sample clock against the system clock.
  double clockRatio = 1;

  /// From 0 to 1. The signal is scaled by `volume / unityVolume`, or by 0 while muted.
  float volume = 1;
  float unityVolume = 1;
  bool muted = false;

  // Core Audio only.
  float sessionVolume = 1;       ///< Also scales the signal.
  uint32_t bufferMs = 40;        ///< Roomy, so that a busy machine seldom starves it.
  uint32_t periodMs = 10;        ///< The time between signals, and the length of a captured packet.
  uint32_t latencyMs = 0;        ///< Only reported.
  int32_t timestampErrorMs = 0;  ///< Added to the capture times.
  bool flagsSilence = false;     ///< Marks its packets as silent without clearing them.

  // Wave only.
  uint32_t mixer = 0;
  bool hasWaveVolume = true;
  uint32_t waveVolume = 0xFFFFFFFF;  ///< Only stored.
  int positionBits = 32;
  uint32_t firstPosition = 0;
  double positionRatio = 1;  ///< Below 1, the reported position falls behind the audio.
  bool showsPartialBuffers = false;
};

struct MixerControl {
  uint32_t id = 0;
  uint32_t type = 0;  ///< A MIXERCONTROL_CONTROLTYPE_ value.
  /// One value, or one for each item of a list control.
  std::vector<uint32_t> values = {0};
  uint32_t maximum = 65535;
  /// For a volume or mute: setting it also sets the endpoints that belong to this mixer.
  bool wired = false;
};

struct MixerLine {
  uint32_t type = 0;  ///< A MIXERLINE_COMPONENTTYPE_ value.
  std::vector<MixerControl> controls;
  std::vector<MixerLine> sources;  ///< Of a destination.
  bool disconnected = false;
};

/// The destination lines of one mixer.
using Mixer = std::vector<MixerLine>;

/// A speaker with volume and mute, and a wave-in line whose microphone has those and a boost.
Mixer DefaultMixer();

struct SoundCardSetup {
  std::vector<SoundEndpoint> speakers = {{.name = L"Simulated speaker", .id = L"{speaker}"}};
  /// At half volume, so that gain control has room both ways.
  std::vector<SoundEndpoint> microphones = {{.name = L"Simulated microphone",
                                             .id = L"{microphone}",
                                             .volume = 0.5F,
                                             .unityVolume = 0.5F}};
  std::vector<Mixer> mixers = {DefaultMixer()};
  /// False for an older system: no Core Audio, no communication device, no IDs from Wave drivers.
  bool hasCoreAudio = true;
};

/// One reflection of the speaker into the microphone.
struct EchoTap {
  double delayMs = 0;  ///< Up to one second.
  double gain = 0;
};

/// While one exists it is the card; there is one at a time. Close all streams before it goes.
///
/// On a SteppedClock, call `clock.Advance(ms, kAudioThreads)`: the device's threads then finish
/// each tick before the next, and a run comes out the same every time.
class SoundCard {
 public:
  /// Both are called under the card's lock, on any thread, with pieces of any length.
  using Source = std::function<void(std::span<int16_t> samples, SoundFormat format)>;
  using Listener = std::function<void(std::span<const int16_t> samples, SoundFormat format)>;

  explicit SoundCard(SoundCardSetup setup = {});
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;
  ~SoundCard();

  /// What every microphone hears, before its volume. Null restores the built-in signal.
  void FeedMicrophone(Source source);
  /// One sample for each recorded frame, in all its channels, then silence. Empty is just silence.
  void FeedMicrophone(std::vector<int16_t> mono);
  /// Gets all that the speakers play, with silence where a running stream had nothing queued.
  void ListenAtSpeaker(Listener listener);
  /// Adds the speakers' sound to what the microphones hear. Empty for none.
  void SetEchoPath(std::vector<EchoTap> taps);

  /// Changes the card, even under running streams.
  void Change(const std::function<void(SoundCardSetup&)>& change);
  /// The card as it is now, with the volumes and controls that have been set.
  SoundCardSetup State() const;
};

/// What the names of all audio device threads contain.
inline constexpr char kAudioThreads[] = "_audio_";

/// COM objects, task memory blocks and CoInitializeEx calls that have not been given back.
int OpenComCount();

}  // namespace win32
