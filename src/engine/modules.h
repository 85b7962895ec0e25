// The modules that the engine ties together, and its way of owning them.
#pragma once

#include <cstdint>

#include "audio_coding/audio_coding_module.h"
#include "audio_processing/audio_processing.h"
#include "orvane/audio_device.h"
#include "platform/owned.h"
#include "rtp_rtcp/rtp_rtcp.h"
#include "udp_transport/udp_transport.h"

namespace kavrel::engine {

using OwnedAudioCoding = Owned<AudioCodingModule, &AudioCodingModule::Destroy>;
using OwnedAudioDevice = Owned<AudioDeviceModule, &DestroyAudioDeviceModule>;
using OwnedAudioProcessing = Owned<AudioProcessing, &AudioProcessing::Destroy>;
using OwnedRtpRtcp = Owned<RtpRtcp, &DestroyRtpRtcp>;
using OwnedUdpTransport = Owned<UdpTransport, &UdpTransport::Destroy>;

/// One socket thread serves every transport of the process.
inline OwnedUdpTransport MakeUdpTransport(int32_t id) {
  uint8_t socketThreads = 1;
  return OwnedUdpTransport(UdpTransport::Create(id, socketThreads));
}

}  // namespace kavrel::engine
