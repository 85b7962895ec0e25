/*
 * Puts a plain function interface over the block coder: it picks the mode, checks lengths and
 * walks a payload frame by frame. An instance is created, initialised with a frame length that
 * selects its mode, then used and freed. The encoder goes by the mode in its instance, while the
 * decoder infers the mode from each payload's length and restarts itself when that differs. Modes
 * are shared constants, told apart by address.
 */
#include "codecs/ilbc/ilbc.h"

#include <algorithm>
#include <new>

#include "codecs/decoded_speech.h"
#include "codecs/ilbc/decoder.h"
#include "codecs/ilbc/encoder.h"
#include "platform/trace.h"

namespace kavrel {

struct IlbcEncoderInst : ilbc::EncoderState {};
struct IlbcDecoderInst : ilbc::DecoderState {};

namespace {

using ilbc::Mode;

constexpr int kMaxFramesPerPayload = 3;

constinit const Tracer trace(kTraceAudioCoding);

const Mode* ModeOfDuration(int frameMs) {
  if (frameMs == 20) return &ilbc::kMode20Ms;
  return frameMs == 30 ? &ilbc::kMode30Ms : nullptr;
}

// How many frames of that size make up `total`; 0 if they do not make a payload.
int CountFrames(int total, int frameSize) {
  const int frames = total / frameSize;
  // A negative total gives no positive quotient, so it ends up as 0 too.
  return frames > 0 && frames <= kMaxFramesPerPayload && total % frameSize == 0 ? frames : 0;
}

// The order of the search does not matter, as the valid lengths never coincide: 38, 76 and 114
// bytes against 50, 100 and 150.
const Mode* ModeOfPayload(int length) {
  for (const Mode* mode : {&ilbc::kMode20Ms, &ilbc::kMode30Ms}) {
    if (CountFrames(length, mode->frameBytes) > 0) return mode;
  }
  return nullptr;
}

template <typename Instance>
int16_t Create(Instance** inst) {
  *inst = new (std::nothrow) Instance;
  return *inst != nullptr ? 0 : -1;
}

}  // namespace

int16_t KavrelIlbc_CreateEncoder(IlbcEncoderInst** inst) { return Create(inst); }
int16_t KavrelIlbc_CreateDecoder(IlbcDecoderInst** inst) { return Create(inst); }

int16_t KavrelIlbc_FreeEncoder(IlbcEncoderInst* inst) {
  delete inst;
  return 0;
}

int16_t KavrelIlbc_FreeDecoder(IlbcDecoderInst* inst) {
  delete inst;
  return 0;
}

int16_t KavrelIlbc_EncoderInit(IlbcEncoderInst* inst, int16_t frameMs) {
  const Mode* mode = ModeOfDuration(frameMs);
  if (mode == nullptr) return -1;
  KavrelIlbc_InitEncoderState(*inst, *mode);
  return 0;
}

int16_t KavrelIlbc_DecoderInit(IlbcDecoderInst* inst, int16_t frameMs) {
  const Mode* mode = ModeOfDuration(frameMs);
  if (mode == nullptr) return -1;
  KavrelIlbc_InitDecoderState(*inst, *mode, true);
  return 0;
}

int16_t KavrelIlbc_DecoderInit30Ms(IlbcDecoderInst* inst) {
  return KavrelIlbc_DecoderInit(inst, 30);
}

int16_t KavrelIlbc_Encode(IlbcEncoderInst* inst, const int16_t* speech, int16_t count,
                          uint8_t* payload) {
  const Mode& mode = *inst->mode;
  // The count alone would not settle the mode: 480 samples are three 20 ms blocks or two 30 ms
  // blocks.
  const int frames = CountFrames(count, mode.blockLength);
  if (frames == 0) return -1;
  for (int i = 0; i < frames; ++i) {
    KavrelIlbc_EncodeOneBlock(*inst, mode.BlockAt(speech, i), mode.FrameAt(payload, i));
  }
  return static_cast<int16_t>(frames * mode.frameBytes);
}

int16_t KavrelIlbc_Decode(IlbcDecoderInst* inst, const uint8_t* payload, int16_t length,
                          int16_t* speech, int16_t* speechType) {
  const Mode* mode = ModeOfPayload(length);
  if (mode == nullptr) {
    trace.Debug("iLBC: a payload of %d bytes, not 1 to 3 frames of %d or %d bytes", length,
                ilbc::kMode20Ms.frameBytes, ilbc::kMode30Ms.frameBytes);
    return -1;
  }
  // The restart carries over the enhancer setting, and must come before the first frame is
  // decoded.
  if (mode != inst->mode) KavrelIlbc_InitDecoderState(*inst, *mode, inst->useEnhancer);

  // Known to be 1 to 3 without a remainder: 100 bytes give 2 frames and 480 samples.
  const int frames = length / mode->frameBytes;
  for (int i = 0; i < frames; ++i) {
    KavrelIlbc_DecodeOneBlock(*inst, mode->FrameAt(payload, i), mode->BlockAt(speech, i));
  }
  *speechType = kDecodedNormalSpeech;
  return static_cast<int16_t>(frames * mode->blockLength);
}

int16_t KavrelIlbc_Plc(IlbcDecoderInst* inst, int16_t*, int16_t) {
  inst->enhancer.ClearHistory();
  inst->previousFrame = ilbc::FrameOrigin::kConcealedByCaller;
  return 0;
}

// Copying the literal as an array takes its terminating zero along.
void KavrelIlbc_Version(char* buffer) { std::ranges::copy("1.1.1", buffer); }

}  // namespace kavrel
