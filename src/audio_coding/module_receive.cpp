// The module's receive path: the decoders, the packets, and the audio out of the jitter buffer.
#include <algorithm>
#include <random>

#include "audio_coding/module_impl.h"
#include "platform/tick_counter.h"

namespace kavrel {
namespace {

// Ties payload types to decoders, files incoming payloads in the jitter buffer and takes 10 ms of
// audio out of it. Registration sets up a row's wrapper, enters it in the jitter buffer and notes
// the payload type in _receive; an arriving packet is matched against those notes to choose the
// decoder's rate and the mono or stereo setting. _receive is used under the module lock, which
// methods ending in Safe expect to be held already; the constructor calls one without it, as no
// other thread can reach the object yet. Playout does not touch _receive at all.
constexpr uint8_t kPayloadTypeMask = 0x7F;

// Makes the first header for payloads that come without one. The sequence number starts at 32767
// or below, so at least 32768 packets follow before the 16-bit number wraps to 0.
RTPHeaderInfo MakeOwnHeader() {
  std::minstd_rand random(static_cast<uint32_t>(TickCounter::Now()));
  RTPHeaderInfo info;
  info.header.sequenceNumber = static_cast<uint16_t>(random() % 32768);
  info.header.timestamp = static_cast<uint32_t>(random());
  info.type.Audio.channel = 1;
  return info;
}

}  // namespace

// The decoders.

int32_t AudioCodingModuleImpl::InitializeReceiver() {
  _trace.ModuleCall("InitializeReceiver()");
  ScopedLock lock(*_lock);
  return InitializeReceiverSafe();
}

// Returns the receiver to its defaults, with only RED and comfort noise registered. Unregistering
// has to come first, because it finds the decoders to release by the payload types that the reset
// below wipes out. If it fails, the rest of _receive is left as it was.
int32_t AudioCodingModuleImpl::InitializeReceiverSafe() {
  for (int row = 0; row < ACMCodecDB::kNumCodecs; ++row) {
    if (UnregisterReceiveCodecSafe(row) < 0) {
      return _trace.Fail("InitializeReceiver() failed, Could not unregister codec");
    }
  }
  // This also drops the last payload type and the header kept for bare payloads. The initialized
  // flag is false from here to the end, so after a failure RegisterReceiveCodec runs the whole
  // setup again.
  _receive = {};
  if (_tesva.Init() < 0)
    return _trace.Fail("InitializeReceiver() failed, Could not initialize Tesva");
  if (_tesva.AllocatePacketBuffer(ACMCodecDB::TesvaDecoders()) < 0) {
    return _trace.Fail("Tesva cannot allocatePacket Buffer");
  }

  for (const int row :
       {ACMCodecDB::kRED, ACMCodecDB::kCN32kHz, ACMCodecDB::kCN16kHz, ACMCodecDB::kCN8kHz}) {
    const CodecInst& codec = ACMCodecDB::Defaults(row);
    if (RegisterReceiveCodecMSSafe(codec, row, kMaster) < 0) {
      return _trace.Fail("Cannot register master codec.");
    }
    // RegisterReceiveCodecMSSafe does not note the type itself. Setting it only after success
    // means that a row with a payload type has a master wrapper, which other methods rely on when
    // they use Wrapper unchecked.
    _receive.rows[row].payloadType = static_cast<uint8_t>(codec.pltype);
  }
  _receive.initialized = true;
  return 0;
}

int32_t AudioCodingModuleImpl::ResetDecoder() {
  _trace.ModuleCall("ResetDecoder()");
  ScopedLock lock(*_lock);
  // Without a selection the next speech packet makes SelectDecoder set the rate and the channels
  // again, even if its payload type has not changed.
  _receive.selectedPayloadType.reset();
  for (int row = 0; row < ACMCodecDB::kNumCodecs; ++row) {
    const auto payloadType = _receive.rows[row].payloadType;
    if (payloadType && Wrapper(kMaster, row)->ReinitDecoder(*payloadType) < 0) {
      return _trace.Fail("ResetDecoder failed:");
    }
  }
  return _tesva.FlushBuffers();
}

int32_t AudioCodingModuleImpl::RegisterReceiveCodec(const CodecInst& receiveCodec) {
  _trace.ModuleCall("RegisterReceiveCodec()");
  if (receiveCodec.channels > 2) return _trace.Fail("More than 2 audio channel is not supported.");
  int instanceRow = -1;
  const int row = ACMCodecDB::ReceiverCodecNumber(receiveCodec, instanceRow);
  if (row < 0) return _trace.Fail("Wrong codec params to be registered as receive codec");
  if (!ACMCodecDB::ValidPayloadType(receiveCodec.pltype)) {
    return _trace.Fail("Invalid payload-type %d for %s.", receiveCodec.pltype, receiveCodec.plname);
  }

  ScopedLock lock(*_lock);
  if (!_receive.initialized && InitializeReceiverSafe() < 0) {
    return _trace.Fail("Cannot initialize reciver, so failed registering a codec.");
  }
  // The row may get another decoder setup or channel count under the same payload type, so the
  // selection must not survive.
  _receive.selectedPayloadType.reset();
  if (UnregisterReceiveCodecSafe(row) < 0 ||
      RegisterReceiveCodecMSSafe(receiveCodec, row, kMaster) < 0) {
    return _trace.Fail("Cannot register master codec.");
  }

  const auto payloadType = static_cast<uint8_t>(receiveCodec.pltype);
  const bool stereo = receiveCodec.channels == 2;
  Registration& registration = _receive.rows[row];
  // The stereo flag still holds the earlier setting, since unregistering clears only the payload
  // type. If type 103 was last received as mono and is now registered as stereo, it is forgotten,
  // and ReceiveCodec returns -1 until another packet comes.
  if (stereo != registration.stereo && _receive.lastPayloadType == payloadType) {
    _receive.lastPayloadType.reset();
  }
  // Noted as mono until the slave decoder is in place, so a failure below leaves a mono
  // registration, and a later removal does not count it as stereo.
  registration = {payloadType, false};
  if (row == ACMCodecDB::kRED) _receive.redPayloadType = payloadType;
  if (!stereo) return 0;

  if (_tesva.AddSlave(ACMCodecDB::TesvaDecoders()) < 0) {
    return _trace.Fail("Cannot Add Slave jitter buffer to Tesva.");
  }
  if (RegisterReceiveCodecMSSafe(receiveCodec, row, kSlave) < 0) {
    return _trace.Fail("Cannot register slave codec.");
  }
  registration.stereo = true;
  return 0;
}

int32_t AudioCodingModuleImpl::RegisterReceiveCodecMSSafe(const CodecInst& codec, int row,
                                                          Side side) {
  _trace.ModuleCall("RegisterReceiveCodecMSSafe()");
  ACMCodecWrapper* wrapper = CreateCodec(side, row);
  if (!wrapper) return _trace.Fail("Cannot create codec to register as receive codec");

  // A second row joins its wrapper's decoder as it is.
  ACMEncoderParams params{codec};
  // Only kXuno32kHz differs from its instance row, so it is the one row that can join. If the
  // shared decoder is not set up yet, it is initialized here like that of any other row.
  const bool joins = row != ACMCodecDB::InstanceRow(row) && wrapper->HasInitializedDecoder();
  if (!joins && wrapper->InitDecoder(params, true) < 0) {
    return _trace.Fail("could not initialize the receive codec, codec not registered");
  }
  if (wrapper->RegisterInTesva(&_tesva, codec) < 0) {
    return _trace.Fail("Receive codec could not be registered in Tesva");
  }
  // Stored for a joining row too, because DecoderParamByPlType asks the shared wrapper for them by
  // payload type.
  wrapper->StoreDecoderParams(params);
  return 0;
}

int32_t AudioCodingModuleImpl::UnregisterReceiveCodec(int16_t payloadType) {
  _trace.ModuleCall("UnregisterReceiveCodec()");
  // An invalid or unknown type counts as already unregistered and gives 0. The check must precede
  // the cast: 300 would become 44 and could remove the codec registered there.
  if (!ACMCodecDB::ValidPayloadType(payloadType)) return 0;
  ScopedLock lock(*_lock);
  const auto row = ReceiveRow(static_cast<uint8_t>(payloadType));
  return row ? UnregisterReceiveCodecSafe(*row) : 0;
}

int32_t AudioCodingModuleImpl::UnregisterReceiveCodecSafe(int row) {
  if (!_receive.rows[row].payloadType) return 0;

  // The comfort-noise rows are one codec to the jitter buffer, and go together.
  const bool noise = ACMCodecDB::IsComfortNoise(row);
  // For kCN16kHz the range runs from kCN8kHz to kCN32kHz, three rows; for a row of another codec
  // it is that row alone.
  const int first = noise ? ACMCodecDB::kCN8kHz : row;
  const int last = noise ? ACMCodecDB::kCN32kHz : row;
  // The payload type is tested as well because the stereo flag outlives it; a row that was stereo
  // once but is no longer registered must not count.
  const bool stereo = std::ranges::any_of(
      std::span(_receive.rows).subspan(first, last - first + 1),
      [](const Registration& other) { return other.payloadType && other.stereo; });
  // The jitter buffer gives up the codec before its decoder is released. If it refuses, the
  // registrations and decoders stay as they were.
  if (_tesva.RemoveCodec(ACMCodecDB::TesvaDecoders()[row], stereo) < 0) {
    const CodecInst& codec = ACMCodecDB::Defaults(row);
    return _trace.Fail("Unregistering %s-%d from Tesva failed.", codec.plname, codec.plfreq);
  }

  for (int other = first; other <= last; ++other) {
    // The type has to go before the release, which treats a row that still has one as a user of
    // the decoder.
    _receive.rows[other].payloadType.reset();
    ReleaseDecoderIfUnused(other);
  }
  if (row == ACMCodecDB::kRED) _receive.redPayloadType.reset();
  return 0;
}

// Keeps the decoder while another registered row uses the same wrapper: with both xUNO rows
// registered, removing one leaves the decoder to the other. The wrapper itself stays in the table,
// since the master side may be encoding with it.
void AudioCodingModuleImpl::ReleaseDecoderIfUnused(int row) {
  for (int other = 0; other < ACMCodecDB::kNumCodecs; ++other) {
    const bool shares = ACMCodecDB::InstanceRow(other) == ACMCodecDB::InstanceRow(row);
    if (shares && _receive.rows[other].payloadType) return;
  }
  for (const Side side : {kMaster, kSlave}) {
    if (ACMCodecWrapper* wrapper = Wrapper(side, row)) wrapper->ReleaseDecoder();
  }
}

// An absent payload type must not enter the loop, for an empty optional would equal that of the
// first unregistered row. If two rows have the same type, the lower row is found.
std::optional<int> AudioCodingModuleImpl::ReceiveRow(std::optional<uint8_t> payloadType) const {
  for (int row = 0; payloadType && row < ACMCodecDB::kNumCodecs; ++row) {
    if (_receive.rows[row].payloadType == payloadType) return row;
  }
  return std::nullopt;
}

std::optional<CodecInst> AudioCodingModuleImpl::DecoderParamByPlType(
    std::optional<uint8_t> payloadType) const {
  const auto row = ReceiveRow(payloadType);
  ACMEncoderParams params;
  // Finding a row proves that the payload type has a value and that the master wrapper exists, so
  // both can be used without a check.
  if (!row || !Wrapper(kMaster, *row)->DecoderParams(params, *payloadType)) return std::nullopt;
  return params.codecInstant;
}

int32_t AudioCodingModuleImpl::ReceiveCodec(CodecInst& currentReceiveCodec) const {
  _trace.ModuleCall("ReceiveCodec()");
  ScopedLock lock(*_lock);
  const auto codec = DecoderParamByPlType(_receive.lastPayloadType);
  // Taken before the first packet and when the last type is no longer registered. It sets pltype
  // to -1 and returns -1, leaving the other fields alone.
  if (!codec) return currentReceiveCodec.pltype = -1;
  currentReceiveCodec = *codec;
  return 0;
}

int32_t AudioCodingModuleImpl::ReceiveFrequency() const {
  _trace.Stream("ReceiveFrequency()");
  ScopedLock lock(*_lock);
  const auto codec = DecoderParamByPlType(_receive.lastPayloadType);
  return codec ? codec->plfreq : _tesva.CurrentSampFreqHz();
}

int32_t AudioCodingModuleImpl::DecoderEstimatedBandwidth() const {
  _trace.ModuleCall("DecoderEstimatedBandwidth()");
  ScopedLock lock(*_lock);
  const auto row = ReceiveRow(_receive.lastPayloadType);
  return row ? Wrapper(kMaster, *row)->GetDecoderBandwidthEstimate() : -1;
}

// Packets.

bool AudioCodingModuleImpl::IsValidPayloadLength(int32_t length) const {
  if (length >= 0 && length <= INT16_MAX) return true;
  _trace.Error("IncomingPacket() Error, payload-length cannot be %s",
               length < 0 ? "negative" : "above 32767");
  return false;
}

bool AudioCodingModuleImpl::IsComfortNoiseType(uint8_t payloadType) const {
  // Counts on the three comfort-noise rows standing next to each other in the table, starting with
  // kCN8kHz.
  const auto types = std::span(_send.payloadTypes).subspan(ACMCodecDB::kCN8kHz, 3);
  return std::ranges::count(types, payloadType) > 0;
}

int32_t AudioCodingModuleImpl::IncomingPacket(const uint8_t* payload, int32_t payloadLength,
                                              const RTPHeaderInfo& rtpInfo) {
  if (!IsValidPayloadLength(payloadLength)) return -1;

  ScopedLock lock(*_lock);
  uint8_t payloadType = rtpInfo.header.payloadType;
  // The first byte of a RED payload holds a block's payload type in its low seven bits and a flag
  // for further blocks in the top one: 0xE7 gives 0x67, which is 103. An empty payload keeps RED's
  // own type.
  if (_receive.redPayloadType == payloadType && payload && payloadLength > 0) {
    payloadType = payload[0] & kPayloadTypeMask;
  }
  // Comfort noise leaves the selection and the last payload type alone, so ReceiveCodec goes on
  // naming the speech codec during a pause.
  if (!rtpInfo.type.Audio.isCNG && !IsComfortNoiseType(payloadType)) SelectDecoder(payloadType);
  lock.Leave();

  return _tesva.RecIn(payload, payloadLength, rtpInfo);
}

void AudioCodingModuleImpl::SelectDecoder(uint8_t payloadType) {
  // Set before the early return, because the last type can be cleared or changed without the
  // selection following it.
  _receive.lastPayloadType = payloadType;
  if (_receive.selectedPayloadType == payloadType) return;
  // Noted for telephone events and unknown types as well, so the first speech packet after one
  // differs from the selection and sets up its decoder again.
  _receive.selectedPayloadType = payloadType;

  // A telephone event is sent once for all channels, and says nothing about the speech around it.
  const auto row = ReceiveRow(payloadType);
  if (!row || *row == ACMCodecDB::kTelephoneEvent) return;
  const bool stereo = _receive.rows[*row].stereo;
  // A decoder that cannot switch keeps its rate; the packet is filed all the same.
  static_cast<void>(Wrapper(kMaster, *row)->SelectDecoderRate(*row));
  if (stereo) static_cast<void>(Wrapper(kSlave, *row)->SelectDecoderRate(*row));
  _tesva.SetReceivedStereo(stereo);
}

int32_t AudioCodingModuleImpl::IncomingPacket(const uint8_t* payload, int32_t payloadLength,
                                              uint8_t payloadType, uint32_t timestamp) {
  if (!IsValidPayloadLength(payloadLength)) return -1;
  ScopedLock lock(*_lock);
  // The type must be registered here, since the stored packet size is what moves the timestamp on.
  const auto codec = DecoderParamByPlType(payloadType);
  if (!codec) return -1;

  if (!_receive.ownHeader) _receive.ownHeader = MakeOwnHeader();
  RTPHeader& header = _receive.ownHeader->header;
  header.payloadType = payloadType;
  // A timestamp of 0 stands for none given, and the running clock in the kept header is used
  // instead.
  if (timestamp != 0) header.timestamp = timestamp;
  _receive.lastPayloadType = payloadType;
  // After a failure the header is not moved on, so the next payload uses the same sequence number.
  if (_tesva.RecIn(payload, payloadLength, *_receive.ownHeader) < 0) return -1;

  // The RTP clock of G.722 runs at 8 kHz although the audio is sampled at 16 kHz, so a packet of
  // 320 samples moves the timestamp by 160.
  const bool halfRateClock = ReceiveRow(payloadType) == ACMCodecDB::kG722;
  ++header.sequenceNumber;
  header.timestamp += halfRateClock ? codec->pacsize / 2 : codec->pacsize;
  return 0;
}

// Playout.

int32_t AudioCodingModuleImpl::PlayoutFrequency() const {
  _trace.Stream("PlayoutFrequency()");
  return _tesva.CurrentSampFreqHz();
}

int32_t AudioCodingModuleImpl::PlayoutData10Ms(int32_t desiredFreqHz, AudioFrame& audioFrame) {
  AudioFrame decoded;
  // Decoding goes to a local frame, so the caller's frame is untouched if RecOut fails.
  if (_tesva.RecOut(decoded) < 0) return _trace.Fail("PlayoutData failed, RecOut Failed");

  // A desired rate of -1 keeps the rate that the jitter buffer delivered; input and output rate
  // are then equal in the resampler call.
  const int32_t freqHz = desiredFreqHz == -1 ? decoded._frequencyInHz : desiredFreqHz;
  const int16_t length =
      _outputResampler.Resample10Msec(decoded._payloadData, decoded._frequencyInHz,
                                      audioFrame._payloadData, freqHz, decoded._audioChannel);
  if (length < 0) return _trace.Fail("PlayoutData failed, resampler failed");

  audioFrame._id = _trace.Id();
  audioFrame._timeStamp = 0;
  audioFrame._payloadDataLengthInSamples = length;
  audioFrame._frequencyInHz = freqHz;
  audioFrame._audioChannel = decoded._audioChannel;
  audioFrame._speechType = decoded._speechType;
  audioFrame._vadActivity = decoded._vadActivity;
  // The caller may pass the same frame again, so values worked out for earlier audio must not
  // remain in it.
  audioFrame._energy = AudioFrame::kEnergyUnset;
  audioFrame._volume = AudioFrame::kVolumeUnset;
  return 0;
}

}  // namespace kavrel
