#include "jitter_buffer/control/decision.h"

#include <algorithm>

#include "platform/wrapping.h"

namespace kavrel::tesva {
namespace {

// After this many expansions the decoder's memory is of no use to the next packet.
constexpr int kExpandsBeforeDecoderRestart = 100;

// How long a missing packet is waited for while a later one is already there.
constexpr int kMaxExpandsForGap = 10;
constexpr int kMaxGapBlocks = 100;

// Between the two levels at which time is stretched lie at least 20 ms, or the buffer would hunt.
constexpr int kMinLevelRangeMs = 20;

// So far above its target that the buffer does not wait for a hold-off or a pause to end.
constexpr int kOverfullFactor = 4;

class Decider {
 public:
  Decider(const Situation& situation, const Automode& automode)
      : _s(situation), _automode(automode), _extraQ8(automode.MsToLevelQ8(_s.extraDelayMs)) {}

  Decision Decide() const {
    // The played timestamps belong to no timeline of this stream, so the first packet cannot be
    // early or late: it starts playout at once, whatever its timestamp.
    if (_s.packet && !_s.streamStarted) {
      return _s.packet->isSid ? Decision::kNewSid : Decision::kNormal;
    }
    if (_s.playoutMode == kTesvaPlayoutCodecPlc) {
      return WithoutStretching(Decision::kCodecPlc, Decision::kCodecPlcAdvance);
    }
    if (_s.playoutMode == kTesvaPlayoutRepeat) {
      return WithoutStretching(Decision::kRepeat, Decision::kRepeatAdvance);
    }

    if (_s.previousMode == Mode::kError) return _s.packet ? Decision::kRestart : Decision::kExpand;
    if (!_s.packet) return NoiseOr(Conceal());
    if (_s.packet->isSid) {
      const bool wait = !PacketDue() && _s.previousMode == Mode::kComfortNoise;
      return wait ? Decision::kContinueNoise : Decision::kNewSid;
    }
    if (_s.noOfExpands > kExpandsBeforeDecoderRestart) return Decision::kRestartDecoder;
    if (Gap() == 0) return SteerLevel();
    return Gap() < 0 ? Decision::kRestart : CrossGap();
  }

 private:
  int32_t Gap() const { return WrapDiff32(_s.packet->timestamp, _s.playedOutTimestamp); }

  // Whether the time filled in since the last packet has reached the next.
  bool PacketDue() const {
    return !IsNewerTimestamp(_s.packet->timestamp, _s.playedOutTimestamp + _s.cngPlayedTimestamps);
  }

  Decision Conceal() const { return _s.toneDue ? Decision::kDtmf : Decision::kExpand; }

  Decision NoiseOr(Decision otherwise) const {
    if (_s.cngState == CngState::kFromSid) return Decision::kContinueNoise;
    return _s.cngState == CngState::kFromDecoder ? Decision::kDecoderNoise : otherwise;
  }

  Decision WithoutStretching(Decision noPacket, Decision gap) const {
    if (!_s.packet) return NoiseOr(noPacket);
    if (_s.packet->isSid) return PacketDue() ? Decision::kNewSid : Decision::kContinueNoise;
    return Gap() == 0 || PacketDue() ? Decision::kNormal : NoiseOr(gap);
  }

  // The next packet follows on seamlessly: the moment to correct the delay.
  Decision SteerLevel() const {
    if (IsConcealment(_s.previousMode) || _s.toneDue) return Decision::kNormal;

    const int optimalQ8 = _automode.OptimalLevelQ8();
    const int lowQ8 = (optimalQ8 >> 2) + (optimalQ8 >> 1) + _extraQ8;
    const int highQ8 =
        std::max(optimalQ8 + _extraQ8, lowQ8 + _automode.MsToLevelQ8(kMinLevelRangeMs));
    const int levelQ8 = _automode.FilteredLevelQ8();

    if (levelQ8 >= kOverfullFactor * highQ8) return Decision::kAccelerate;
    if (_automode.TimeScaleHeldOff()) return Decision::kNormal;
    if (levelQ8 >= highQ8) return Decision::kAccelerate;
    return levelQ8 >= lowQ8 ? Decision::kNormal : Decision::kPreemptiveExpand;
  }

  // The next packet is missing or was never sent, and a later one is there.
  Decision CrossGap() const {
    if (_s.previousMode == Mode::kExpand && WorthWaiting()) return Conceal();
    if (IsNoise(_s.previousMode)) {
      if (PacketDue() || Overfull()) return Decision::kNormal;
      return _s.previousMode == Mode::kComfortNoise ? Decision::kContinueNoise
                                                    : Decision::kDecoderNoise;
    }
    const bool tinyPacketLost =
        _s.packetSizeSamples < _s.rate.Block() && _s.bufferedSamples > 2 * _s.rate.Block();
    return IsConcealment(_s.previousMode) || tinyPacketLost ? Decision::kMerge : Conceal();
  }

  // Merging before the gap is filled shortens the delay, which is welcome only above the target.
  bool WorthWaiting() const {
    const int block = _s.rate.Block();
    return Gap() < kMaxGapBlocks * block && _s.noOfExpands < kMaxExpandsForGap &&
           _s.noOfExpands * block < Gap() && _automode.FilteredLevelQ8() <= TargetQ8();
  }

  bool Overfull() const {
    const int64_t limit = int64_t{TargetQ8()} * _automode.PacketLength() * kOverfullFactor >> 8;
    return limit < _s.bufferedSamples / _s.rate.Mult();
  }

  int TargetQ8() const { return _automode.OptimalLevelQ8() + _extraQ8; }

  const Situation& _s;
  const Automode& _automode;
  const int _extraQ8;
};

}  // namespace

Decision Decide(const Situation& situation, const Automode& automode) {
  return Decider(situation, automode).Decide();
}

Decision FollowMaster(Decision own, const Situation& situation,
                      const KavrelTesva_MasterSlaveInfo& master) {
  const auto& packet = situation.packet;
  if (packet && packet->isSid) return own;

  const bool masterPlaysNoise =
      master.decision == Decision::kNewSid || master.decision == Decision::kContinueNoise;
  const bool seamless = packet && packet->timestamp == situation.playedOutTimestamp;
  if (masterPlaysNoise && !seamless) return Decision::kContinueNoise;

  if (!masterPlaysNoise && packet && packet->timestamp == master.packetTimestamp) {
    if (situation.playedOutTimestamp == master.endTimestamp) return master.decision;
    // The two have come to this packet by different ways. Taking it together reunites them.
    if (master.tookPacket) return Decision::kNormal;
    if (own == Decision::kMerge) return Decision::kExpand;
  }
  return IsTimeScaling(own) ? Decision::kNormal : own;
}

}  // namespace kavrel::tesva
