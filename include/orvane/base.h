// Starting and stopping the engine and its calls. See orvane/engine.h for the common rules.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

class AudioDeviceModule;

/// In place of a port: for RTCP the port after the RTP port, for a source port none.
inline constexpr int kDefaultPort = -1;
/// The size of a buffer that receives an IP address as text.
inline constexpr int kIpAddressTextSize = 64;
/// The size of the buffer that OrvBase::GetVersion() fills.
inline constexpr int kVersionTextSize = 1024;

/// The directions that OrvBase::SetOnHoldStatus() affects.
enum HoldMode : int {
  kHoldBothWays = 0,
  kHoldSending = 1,
  kHoldPlayout = 2,
};

/// What the jitter buffer favours.
enum TesvaPlayoutMode : int {
  kTesvaNormal = 0,     ///< Low delay, for conversation.
  kTesvaStreaming = 1,  ///< Fewer losses at a longer delay, for one-way audio.
  kTesvaRepeat = 2,     ///< No time stretching, for signals that must stay exact.
};

/// What the jitter buffer plays during a long loss.
enum TesvaBackgroundNoiseMode : int {
  kTesvaNoiseOn = 0,    ///< Noise like the talker's background.
  kTesvaNoiseFade = 1,  ///< That noise, fading out.
  kTesvaNoiseOff = 2,   ///< Silence.
};

/// Hears of problems that arise outside any call.
class OrvaneObserver {
 public:
  /// `errorCode` is one of the events of orvane/errors.h. `channel` is kAllChannels except for
  /// ORV_RECEIVE_PACKET_TIMEOUT and ORV_PACKET_RECEIPT_RESTARTED.
  virtual void CallbackOnError(int channel, int errorCode) = 0;

 protected:
  virtual ~OrvaneObserver() = default;
};

class OrvBase : public OrvInterface {
 public:
  static OrvBase* GetInterface(Orvane* engine);

  /// Sets the engine's one observer. Works before Init().
  /// Errors: ORV_INVALID_OPERATION (one is registered).
  [[nodiscard]] virtual int RegisterOrvaneObserver(OrvaneObserver& observer) = 0;
  /// Removes the observer; without one it records ORV_INVALID_OPERATION and still returns 0. Works
  /// before Init().
  [[nodiscard]] virtual int DeRegisterOrvaneObserver() = 0;

  /// Makes Init() use the application's device module (orvane/audio_device.h) in place of the
  /// engine's own. Terminate() stops the module but does not destroy it. Only before Init().
  /// Errors: ORV_INVALID_OPERATION (initialised).
  [[nodiscard]] virtual int RegisterAudioDeviceModule(AudioDeviceModule& adm) = 0;
  /// Returns to the engine's own device module. Only before Init().
  /// Errors: ORV_INVALID_OPERATION (initialised).
  [[nodiscard]] virtual int DeRegisterAudioDeviceModule() = 0;

  /// Opens the default sound devices and starts the engine's threads; does nothing when already
  /// initialised. A missing speaker or microphone only sets the last error. After a failure the
  /// call may be repeated. Errors: ORV_PROCESS_THREAD_ERROR, ORV_CREATION_FAILED,
  /// ORV_AUDIO_DEVICE_MODULE_ERROR.
  [[nodiscard]] virtual int Init() = 0;
  /// Waits for calls in progress, deletes every channel and closes the devices. Always returns 0.
  /// Works before Init().
  virtual int Terminate() = 0;

  /// Returns how many channels can exist at once: 32. Works before Init().
  virtual int MaxNumOfChannels() = 0;
  /// Makes a channel, one leg of a call, that sends PCMU. Returns its number, the lowest free one.
  /// Errors: ORV_CHANNEL_CREATION_FAILED.
  [[nodiscard]] virtual int CreateChannel() = 0;
  /// Stops and deletes a channel once no other thread is using it, and stops the devices that no
  /// other channel needs.
  /// Errors: ORV_STOP_RECORDING_FAILED, ORV_STOP_PLAYOUT_FAILED (the channel is gone all the same).
  [[nodiscard]] virtual int DeleteChannel(int channel) = 0;

  /// Binds the ports on which the channel receives; on every local address when `ipAddr` is null.
  /// `multiCastAddr` names a group to join.
  /// Errors: ORV_INVALID_PORT, ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_ALREADY_SENDING,
  /// ORV_ALREADY_RECEIVING, ORV_BINDING_FAILED, ORV_INVALID_IP_ADDRESS, ORV_SOCKET_ERROR.
  [[nodiscard]] virtual int SetLocalReceiver(int channel, int port, int rtcpPort = kDefaultPort,
                                             const char* ipAddr = nullptr,
                                             const char* multiCastAddr = nullptr) = 0;
  /// Reads the receiving ports and, unless `ipAddr` is null, the local address.
  /// Errors: ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_SOCKET_INFO_ERROR.
  [[nodiscard]] virtual int GetLocalReceiver(int channel, int& port, int& rtcpPort,
                                             char ipAddr[kIpAddressTextSize] = nullptr) = 0;
  /// Sets where the channel sends. Packets leave from the receiving ports unless `sourcePort` is
  /// given, which binds that port for RTP and the next for RTCP.
  /// Errors: ORV_INVALID_PORT, ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_INVALID_IP_ADDRESS,
  /// ORV_INVALID_MULTICAST_ADDRESS, ORV_QOS_ERROR, ORV_SOCKET_INFO_ERROR, ORV_SOCKET_ERROR.
  [[nodiscard]] virtual int SetSendDestination(int channel, int port, const char* ipAddr,
                                               int sourcePort = kDefaultPort,
                                               int rtcpPort = kDefaultPort) = 0;
  /// Reads the destination (its address unless `ipAddr` is null) and the port RTP leaves from.
  /// Errors: ORV_EXTERNAL_TRANSPORT_ENABLED.
  [[nodiscard]] virtual int GetSendDestination(int channel, int& port,
                                               char ipAddr[kIpAddressTextSize], int& sourcePort,
                                               int& rtcpPort) = 0;

  // The six calls below do nothing when the channel is already in the state they ask for.

  /// Starts taking packets from the network.
  /// Errors: ORV_RECEIVE_SOCKETS_MISSING, ORV_TRANSPORT_MODULE_ERROR.
  [[nodiscard]] virtual int StartReceive(int channel) = 0;
  /// Stops taking packets, forgets the remote stream and restores the default RTP payload types.
  /// Errors: ORV_TRANSPORT_MODULE_ERROR.
  [[nodiscard]] virtual int StopReceive(int channel) = 0;
  /// Adds the channel to the mix, starting the speaker if need be. Until then its audio is dropped.
  /// Errors: ORV_AUDIO_DEVICE_MODULE_ERROR, ORV_CONFERENCE_MIXER_ERROR.
  [[nodiscard]] virtual int StartPlayout(int channel) = 0;
  /// Takes the channel out of the mix; the speaker stops with the last one.
  /// Errors: ORV_STOP_PLAYOUT_FAILED.
  [[nodiscard]] virtual int StopPlayout(int channel) = 0;
  /// Starts sending, and the microphone if need be.
  /// Errors: ORV_SEND_DESTINATION_MISSING, ORV_AUDIO_DEVICE_MODULE_ERROR,
  /// ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int StartSend(int channel) = 0;
  /// Stops sending; the microphone stops when nothing else needs it. Keepalives, if on, continue.
  /// Errors: ORV_STOP_RECORDING_FAILED.
  [[nodiscard]] virtual int StopSend(int channel) = 0;

  /// Writes the versions of the engine and its modules, a line each. Works before Init().
  /// Errors: ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int GetVersion(char version[kVersionTextSize]) = 0;
  /// Returns the code most recently recorded by any thread, 0 if none. It is never cleared, and a
  /// call that succeeds in spite of a problem may set it. Works before Init().
  virtual int LastError() = 0;

  /// Puts directions (a HoldMode; other values change nothing) on hold or takes them off. On hold
  /// nothing is sent, although RTP time runs on, and silence is played.
  [[nodiscard]] virtual int SetOnHoldStatus(int channel, bool enable, int mode = kHoldBothWays) = 0;
  /// Reads whether anything is on hold; `mode` is written only if so.
  [[nodiscard]] virtual int GetOnHoldStatus(int channel, bool& enabled, int& mode) = 0;

  /// Sets the jitter buffer's TesvaPlayoutMode.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int SetTesvaPlayoutMode(int channel, int mode) = 0;
  /// Reads the TesvaPlayoutMode.
  /// Errors: ORV_INVALID_ARGUMENT (the jitter buffer is in a mode that has no name here).
  [[nodiscard]] virtual int GetTesvaPlayoutMode(int channel, int& mode) = 0;
  /// Sets the jitter buffer's TesvaBackgroundNoiseMode.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_AUDIO_CODING_MODULE_ERROR.
  [[nodiscard]] virtual int SetTesvaBGNMode(int channel, int mode) = 0;
  /// Reads the TesvaBackgroundNoiseMode.
  /// Errors: ORV_INVALID_ARGUMENT (the jitter buffer reports no known mode).
  [[nodiscard]] virtual int GetTesvaBGNMode(int channel, int& mode) = 0;

 protected:
  ~OrvBase() override = default;
};

}  // namespace kavrel
