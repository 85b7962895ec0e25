/*
 * Produces comfort noise a block at a time and joins it to the speech buffer. A descriptor loaded
 * into the borrowed decoder shapes what later calls generate. Without a decoder, the noise that a
 * stereo master left in the shared info is used instead, or silence if there is none. Whatever
 * comes out is also left for a slave, so the master has to run first in each block.
 */
#include "jitter_buffer/signal/comfort_noise_player.h"

#include <algorithm>
#include <array>

#include "codecs/comfort_noise/comfort_noise.h"
#include "jitter_buffer/signal/mixing.h"

namespace kavrel::tesva {
namespace {

CngDecoderInst* AsDecoder(void* decoder) { return static_cast<CngDecoderInst*>(decoder); }

}  // namespace

void ComfortNoisePlayer::Restart() {
  if (_decoder) static_cast<void>(KavrelCng_DecoderInit(AsDecoder(_decoder)));  // It is not null.
}

bool ComfortNoisePlayer::Available(const SignalContext& context) const {
  const KavrelTesva_MasterSlaveInfo* master = context.stereo.fromMaster;
  // A new period asks for the overlap as well, 85 samples rather than 80 at 8 kHz, but one block
  // from the master is enough because Generate tiles it.
  return _decoder || (master && static_cast<int>(master->noiseLength) >= context.rate.Block());
}

KavrelTesva_Error ComfortNoisePlayer::LoadSid(std::span<const uint8_t> sid) {
  std::array<uint8_t, kCngMaxSidBytes> bytes;
  // Bytes beyond the capacity of the array are dropped, and only the part that was filled is
  // announced to the decoder.
  const size_t length = std::min(sid.size(), bytes.size());
  std::copy_n(sid.begin(), length, bytes.begin());
  const int result =
      KavrelCng_UpdateSid(AsDecoder(_decoder), bytes.data(), static_cast<int16_t>(length));
  return result < 0 ? DecoderError() : kTesvaOk;
}

KavrelTesva_Error ComfortNoisePlayer::AppendBlock(const SignalContext& context, bool newPeriod) {
  // At 8 kHz a new period generates 5 + 80 samples: the 5 are blended into the held end of the
  // buffer and the 80 appended. Later blocks have no overlap, so the cross-fade is empty and the
  // buffer still grows by 80.
  const int overlap = newPeriod ? context.rate.Overlap() : 0;
  decltype(KavrelTesva_MasterSlaveInfo::noise) storage;
  const Samples noise = std::span(storage).first(overlap + context.rate.Block());
  const KavrelTesva_Error error = Generate(context, noise, newPeriod);

  const Samples held = context.speech.Tail(overlap);
  CrossFade(held, noise, held);
  context.speech.Append(noise.subspan(overlap));
  // The error is returned only now, so that a failed block still adds its full length, as silence.
  return error;
}

KavrelTesva_Error ComfortNoisePlayer::Generate(const SignalContext& context, Samples out,
                                               bool newPeriod) {
  const auto [toSlave, fromMaster] = context.stereo;
  KavrelTesva_Error error = kTesvaOk;
  if (!_decoder) {
    std::ranges::fill(out, 0);
    if (fromMaster && fromMaster->noiseLength > 0) {
      Tile(std::span(fromMaster->noise).first(fromMaster->noiseLength), out);
    }
  } else if (KavrelCng_Generate(AsDecoder(_decoder), out.data(), static_cast<int16_t>(out.size()),
                                newPeriod) < 0) {
    // Clears anything the decoder wrote before it failed.
    std::ranges::fill(out, 0);
    error = DecoderError();
  }

  // Silence after a failure is shared as well, with its full length.
  if (toSlave) {
    std::ranges::copy(out, toSlave->noise.begin());
    toSlave->noiseLength = out.size();
  }
  return error;
}

KavrelTesva_Error ComfortNoisePlayer::DecoderError() const {
  return static_cast<KavrelTesva_Error>(KavrelCng_GetDecoderErrorCode(AsDecoder(_decoder)));
}

}  // namespace kavrel::tesva
