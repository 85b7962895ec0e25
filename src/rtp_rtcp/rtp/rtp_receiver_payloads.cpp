// The RTP receiver's payload types: their registration, and the choice of one for each packet.
#include <algorithm>

#include "platform/text.h"
#include "rtp_rtcp/rtp/rtp_receiver.h"

namespace kavrel {
namespace {

constexpr const char* kRegisterFunction = "kavrel::RTPReceiver::RegisterReceivePayload";

void Describe(const PayloadRecord& record, char* name, uint32_t* frequency, uint8_t* channels) {
  if (name) static_cast<void>(CopyText({name, kPayloadNameBytes}, record.Name()));  // Same room.
  StoreIfWanted(frequency, record.frequency);
  StoreIfWanted(channels, record.channels);
}

}  // namespace

int32_t RTPReceiver::RegisterReceivePayload(const char* payloadName, int8_t payloadType,
                                            uint32_t frequency, uint8_t channels, uint32_t rate) {
  if (!payloadName) return _trace.Fail("%s invalid argument", kRegisterFunction);
  if (payloadType < 0 || IsRtcpPacketType(kRtpMarkerBit | payloadType)) {
    return _trace.Fail("%s invalid payloadtype:%d", kRegisterFunction, payloadType);
  }
  const std::string_view name = PayloadName(payloadName);

  ScopedLock lock(*_receiveLock);
  const auto found = _payloads.records.find(payloadType);
  if (found == _payloads.records.end()) {
    return AddPayload(name, payloadType, frequency, channels, rate);
  }

  PayloadRecord& record = found->second;
  const bool compatible =
      !_isAudio || (record.MatchesAudio(frequency, rate) && record.channels == channels);
  if (!record.HasName(name) || !compatible) {
    return _trace.Fail("%s invalid argument payloadType:%d already registered", kRegisterFunction,
                       payloadType);
  }
  (_isAudio ? record.rate : record.maxBitrate) = rate;
  return 0;
}

int32_t RTPReceiver::AddPayload(std::string_view name, int8_t payloadType, uint32_t frequency,
                                uint8_t channels, uint32_t rate) {
  const bool red = IsRedName(name);
  const std::optional<PayloadRecord> record =
      red        ? PayloadRecord::Named(name)
      : _isAudio ? PayloadRecord::Audio(name, frequency, channels, rate)
                 : PayloadRecord::Video(name, rate);
  if (!record || !_payloads.audioTypes.RegisterAudioPayload(payloadType, *record)) {
    return _trace.Fail("%s filed to register payload", kRegisterFunction);
  }
  if (red) _payloads.redType = payloadType;
  if (record->videoType == RtpVideoType::kUlpFec) _video.SetPayloadTypeFEC(payloadType);

  if (_isAudio) {
    // An audio codec has one payload type at a time.
    PayloadRecords& records = _payloads.records;
    const auto old = std::find_if(records.begin(), records.end(), [&](const auto& entry) {
      return entry.second.HasName(name) && (red || entry.second.MatchesAudio(frequency, rate));
    });
    if (old != records.end()) RemovePayload(old->first);
  }
  _payloads.records.emplace(payloadType, *record);
  ForgetCurrentPayload();
  return 0;
}

int32_t RTPReceiver::DeRegisterReceivePayload(int8_t payloadType) {
  ScopedLock lock(*_receiveLock);
  if (!_payloads.records.contains(payloadType)) {
    return _trace.Fail("%s failed to find payloadType:%d",
                       "kavrel::RTPReceiver::DeRegisterReceivePayload", payloadType);
  }
  RemovePayload(payloadType);
  return 0;
}

// The type also loses any special meaning, since it may be given to a codec next.
void RTPReceiver::RemovePayload(int8_t payloadType) {
  _payloads.records.erase(payloadType);
  _payloads.audioTypes.Forget(payloadType);
  for (int8_t* type : {&_payloads.redType, &_payloads.lastType, &_payloads.lastMediaType}) {
    if (*type == payloadType) *type = kNoPayloadType;
  }
  _video.ForgetPayloadType(payloadType);
}

// Makes the next packet initialise its decoder.
void RTPReceiver::ForgetCurrentPayload() {
  _payloads.lastType = kNoPayloadType;
  _payloads.lastMediaType = kNoPayloadType;
}

int32_t RTPReceiver::ReceivePayloadType(const char* payloadName, uint32_t frequency,
                                        uint8_t channels, int8_t* payloadType,
                                        uint32_t rate) const {
  if (!payloadName || !payloadType) {
    return _trace.Fail("%s invalid argument", "kavrel::RTPReceiver::ReceivePayloadType");
  }
  ScopedLock lock(*_receiveLock);
  for (const auto& [type, record] : _payloads.records) {
    const bool sameFormat = record.frequency == frequency && record.channels == channels &&
                            (rate == 0 || record.rate == rate);
    if (record.HasName(PayloadName(payloadName)) && (sameFormat || !record.audio)) {
      *payloadType = type;
      return 0;
    }
  }
  return -1;
}

std::optional<PayloadRecord> RTPReceiver::FindPayload(int8_t payloadType) const {
  ScopedLock lock(*_receiveLock);
  const auto found = _payloads.records.find(payloadType);
  if (found == _payloads.records.end()) return std::nullopt;
  return found->second;
}

int32_t RTPReceiver::ReceivePayload(int8_t payloadType, char* payloadName, uint32_t* frequency,
                                    uint8_t* channels, uint32_t* rate) const {
  const std::optional<PayloadRecord> record = FindPayload(payloadType);
  if (!record) return -1;
  Describe(*record, payloadName, frequency, channels);
  StoreIfWanted(rate, record->rate);
  return 0;
}

int32_t RTPReceiver::RemotePayload(char* payloadName, int8_t* payloadType, uint32_t* frequency,
                                   uint8_t* channels) const {
  ScopedLock lock(*_receiveLock);
  if (_payloads.lastType == kNoPayloadType) {
    return _trace.Fail(kTraceWarning, "%s invalid state", "kavrel::RTPReceiver::RemotePayload");
  }
  Describe(_payloads.last, payloadName, frequency, channels);
  StoreIfWanted(payloadType, _payloads.lastType);
  return 0;
}

PayloadRecord RTPReceiver::LastPayload() const {
  ScopedLock lock(*_receiveLock);
  return _payloads.last;
}

std::optional<RTPReceiver::PayloadMatch> RTPReceiver::HandlePayloadType(int8_t payloadType,
                                                                        uint8_t firstPayloadByte) {
  ScopedLock lock(*_receiveLock);
  const bool red = payloadType == _payloads.redType;
  const auto type = red ? static_cast<int8_t>(firstPayloadByte & kPayloadTypeMask) : payloadType;

  bool needsDecoder = false;
  if (type != _payloads.lastType) {
    if (const std::optional<PayloadKind> kind = MatchSignalling(type)) {
      // Inside RED these go to the jitter buffer as they are.
      return PayloadMatch{red ? PayloadKind::kMedia : *kind};
    }
    const std::optional<PayloadRecord> record = FindPayload(type);
    if (!record || IsRedName(record->Name())) return std::nullopt;
    needsDecoder = SwitchToPayload(type, *record);
  }
  const PayloadMatch match{red ? PayloadKind::kRed : PayloadKind::kMedia, _payloads.last};
  if (_isAudio) _payloads.audioTypes.OnSpeech(match.record);
  lock.Leave();

  if (needsDecoder && !InitializeDecoder(type, match.record)) {
    _trace.Error("Failed to create %s decoder for payload type:%d", _isAudio ? "audio" : "video",
                 type);
    return std::nullopt;
  }
  return match;
}

// Events and comfort noise interrupt the codec in use without replacing it.
std::optional<PayloadKind> RTPReceiver::MatchSignalling(int8_t payloadType) {
  AudioPayloadTypes& types = _payloads.audioTypes;
  if (types.IsTelephoneEventType(payloadType)) return PayloadKind::kTelephoneEvent;
  if (!types.IsComfortNoiseType(payloadType)) return std::nullopt;
  if (types.OnComfortNoise(payloadType)) _statistics.Reset();
  return PayloadKind::kComfortNoise;
}

// Returns whether the codec changed, which FEC packets among its own do not make it do.
bool RTPReceiver::SwitchToPayload(int8_t payloadType, const PayloadRecord& record) {
  _payloads.lastType = payloadType;
  _payloads.last = record;
  if (record.videoType == RtpVideoType::kUlpFec || payloadType == _payloads.lastMediaType) {
    return false;
  }
  _payloads.lastMediaType = payloadType;
  _statistics.Reset();
  return true;
}

bool RTPReceiver::InitializeDecoder(int8_t payloadType, const PayloadRecord& record) {
  return _observer.CallOr(true, [&](RtpReceiverObserver& observer) {
    return observer.OnInitializeDecoder(_trace.Id(), payloadType, record.name.data(),
                                        static_cast<int>(record.frequency), record.channels,
                                        record.rate) != -1;
  });
}

}  // namespace kavrel
