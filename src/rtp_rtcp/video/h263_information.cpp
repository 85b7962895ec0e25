/*
 * Finds the GOBs of an H.263 frame and, on demand, the end and first motion vector of each
 * macroblock in them. `GetInfo` reads the picture header, searches the bytes for GOB start codes
 * and works out how many macroblocks each GOB covers. `GetMBInfo` then walks through the
 * variable-length codes of one GOB and stores the result in it, so that a repeated call has
 * nothing to decode. Both work on `_frame` and `_info`: `GetInfo` has to succeed first, and a
 * failure in either clears both.
 */
#include "rtp_rtcp/video/h263_information.h"

#include <array>
#include <bit>

#include "platform/bit_io.h"
#include "rtp_rtcp/video/h263_codes.h"

namespace kavrel {
namespace {

constexpr std::array<H263Format, 5> kFormats{
    {{128, 96, 6}, {176, 144, 9}, {352, 288, 18}, {704, 576, 18}, {1408, 1152, 18}}};

constexpr size_t kMinFrameBytes = 8;

// Every start code is 16 zeros, a one and a 5-bit number: 0 for a picture, else that of a GOB.
constexpr int kStartCodeZeros = 16;
constexpr int kGobNumberBits = 5;
constexpr int kStartCodeBits = kStartCodeZeros + 1 + kGobNumberBits;
constexpr uint8_t kEndOfSequence = 31;
constexpr size_t kMaxGobs = 31;

constexpr size_t kSourceFormatBit = 35;
// Where `ReadPictureHeader` stops: 35 + 3 + 4 + 1 + 5 + 1 bits, which fit in `kMinFrameBytes`.
constexpr size_t kAfterCpmBit = 49;
constexpr int kQuantBits = 5;
constexpr size_t kSubBitstreamBits = 2;
constexpr size_t kGobFrameIdBits = 2;

// The position of a start code that contains the zero byte at `index` as its last whole one.
std::optional<size_t> StartCodeAt(std::span<const uint8_t> frame, size_t index) {
  // Sixteen zeros in a row always cover a whole zero byte, and the nonzero byte required after it
  // makes each start code turn up once. `index` needs a neighbour on both sides.
  if (frame[index] != 0 || frame[index + 1] == 0) return std::nullopt;
  const int zerosAfter = std::countl_zero(frame[index + 1]);
  if (std::countr_zero(frame[index - 1]) + 8 + zerosAfter < kStartCodeZeros) return std::nullopt;
  // Counts back 16 zeros from the one bit, so surplus zeros stay with the previous GOB as
  // stuffing. With bytes 0x04, 0x00, 0x02 and `index` 4, there are 2 + 8 + 6 = 16 zeros and the
  // code starts at bit 5 * 8 + 6 - 16 = 30.
  return (index + 1) * 8 + zerosAfter - kStartCodeZeros;
}

bool SkipBlock(BitReader& reader, bool intra, bool coded) {
  constexpr size_t kIntraDcBits = 8;
  // An intra block has these bits even when it is not coded.
  if (intra) reader.Skip(kIntraDcBits);
  for (bool last = !coded; !last;) {
    const std::optional<bool> coefficient = h263::SkipCoefficient(reader);
    if (!coefficient) return false;
    last = *coefficient;
  }
  return reader.Ok();
}

// What follows MCBPC.
bool ReadCodedMacroblock(BitReader& reader, h263::Mcbpc mcbpc, H263Macroblock& macroblock) {
  using namespace h263;
  const MacroblockType type = mcbpc.type;
  const bool intra = type == kIntra || type == kIntraQ;
  const std::optional<unsigned> cbpy = ReadCbpy(reader);
  if (!cbpy) return false;
  if (type == kInterQ || type == kIntraQ || type == kInter4VQ) reader.Skip(2);  // DQUANT

  const int vectors = intra ? 0 : type == kInter4V || type == kInter4VQ ? 4 : 1;
  for (int i = 0; i < vectors; ++i) {
    const std::optional<int8_t> horizontal = ReadMvd(reader);
    const std::optional<int8_t> vertical = ReadMvd(reader);
    if (!horizontal || !vertical) return false;
    if (i == 0) macroblock = {0, *horizontal, *vertical};
  }

  // Bits 5 to 2 are the luminance blocks, 1 and 0 the chrominance blocks. For an inter macroblock
  // CBPY 15 inverts to 0, so with chrominance pattern 2 only block 1 has coefficients.
  const unsigned codedBlocks = (intra ? *cbpy : *cbpy ^ 0xF) << 2 | mcbpc.codedChromaBlocks;
  for (int block = 5; block >= 0; --block) {
    if (!SkipBlock(reader, intra, (codedBlocks >> block & 1) != 0)) return false;
  }
  return true;
}

bool ReadMacroblock(BitReader& reader, bool interPicture, H263Macroblock& macroblock) {
  for (;;) {
    // Read again on each pass, since stuffing in an inter picture has this bit in front of it too.
    if (interPicture && reader.Flag()) return true;  // not coded
    const std::optional<h263::Mcbpc> mcbpc = h263::ReadMcbpc(reader, interPicture);
    if (!mcbpc) return false;
    if (mcbpc->type != h263::kStuffing) return ReadCodedMacroblock(reader, *mcbpc, macroblock);
  }
}

}  // namespace

std::optional<H263Format> H263StandardFormat(uint32_t sourceFormat) {
  if (sourceFormat < 1 || sourceFormat > kFormats.size()) return std::nullopt;
  return kFormats[sourceFormat - 1];
}

bool StartsH263Picture(std::span<const uint8_t> bytes) {
  return BitReader(bytes).Read(kStartCodeBits) == 1 << kGobNumberBits;
}

void H263Information::Reset() {
  _frame = {};
  _info = {};
}

const H263Info* H263Information::GetInfo(std::span<const uint8_t> frame) {
  Reset();
  _frame = frame;
  // The order matters: counting needs the picture format from the header and the list of GOBs.
  if (ReadPictureHeader() && FindGobs() && CountMacroblocks()) return &_info;
  Reset();
  return nullptr;
}

bool H263Information::ReadPictureHeader() {
  if (_frame.size() < kMinFrameBytes || !StartsH263Picture(_frame)) return false;
  BitReader reader(_frame);
  reader.Skip(kSourceFormatBit);
  _info.pictureFormat = static_cast<uint8_t>(reader.Read(3));
  // Only peeked at, because the bit is also the top one of `pictureTypeBits`.
  _info.interPicture = reader.Peek(1) != 0;
  _info.pictureTypeBits = static_cast<uint8_t>(reader.Read(4));
  reader.Skip(1);  // PB frames
  _info.pictureQuant = static_cast<uint8_t>(reader.Read(kQuantBits));
  _info.cpm = reader.Flag();
  return true;
}

bool H263Information::FindGobs() {
  std::vector<H263Gob>& gobs = _info.gobs;
  gobs.emplace_back();
  // Starting at 3 passes the picture's own start code, and the two bytes needed after `index` hold
  // the whole GOB number.
  for (size_t index = 3; index + 2 < _frame.size(); ++index) {
    const std::optional<size_t> startBit = StartCodeAt(_frame, index);
    if (!startBit) continue;
    BitReader reader(_frame);
    reader.Skip(*startBit + kStartCodeZeros + 1);
    const auto number = static_cast<uint8_t>(reader.Read(kGobNumberBits));
    if (number == kEndOfSequence) break;
    // Number 0 would begin a second picture.
    if (number == 0 || gobs.size() == kMaxGobs) return false;
    gobs.back().endBit = *startBit;
    gobs.push_back({.number = number, .startBit = *startBit});
  }
  gobs.back().endBit = _frame.size() * 8;
  return true;
}

bool H263Information::CountMacroblocks() {
  // Its start codes may open slices, whose headers hold no GOB numbers.
  if (_info.pictureFormat == kH263ExtendedFormat) return true;
  const std::optional<H263Format> format = H263StandardFormat(_info.pictureFormat);
  if (!format) return false;

  size_t nextNumber = format->gobs;
  for (auto gob = _info.gobs.rbegin(); gob != _info.gobs.rend(); ++gob) {
    // Going backwards, the numbers must fall strictly, which refuses duplicates, wrong order and
    // numbers beyond the format. A GOB without a start code counts towards the one before it: with
    // 9 GOBs and entries 0 and 3, entry 3 covers 6 and entry 0 covers 3.
    if (gob->number >= nextNumber) return false;
    gob->macroblockCount = (nextNumber - gob->number) * format->MBsPerGob();
    nextNumber = gob->number;
  }
  return true;
}

int32_t H263Information::GOBStartMB(size_t gob) const {
  // `gob` is a place in the list, not a GOB number.
  if (gob >= _info.gobs.size()) return -1;
  size_t first = 0;
  for (const H263Gob& earlier : std::span(_info.gobs).first(gob)) first += earlier.macroblockCount;
  return static_cast<int32_t>(first);
}

const H263Gob* H263Information::GetMBInfo(size_t gob) {
  if (gob >= _info.gobs.size()) return nullptr;
  H263Gob& entry = _info.gobs[gob];
  if (!entry.macroblocks.empty() || ReadMacroblocks(entry)) return &entry;
  // The failed GOB may already hold macroblocks, which the next call would take for a finished
  // result. Clearing also empties the `H263Info` that `GetInfo` returned and invalidates pointers
  // to its GOBs.
  Reset();
  return nullptr;
}

bool H263Information::ReadMacroblocks(H263Gob& gob) const {
  if (gob.macroblockCount == 0) return false;
  BitReader reader(_frame);
  const size_t cpmBits = _info.cpm ? kSubBitstreamBits : 0;
  if (gob.number == 0) {
    reader.Skip(kAfterCpmBit + cpmBits);
    while (reader.Flag()) reader.Skip(8);  // supplemental information
    gob.quant = _info.pictureQuant;
  } else {
    reader.Skip(gob.startBit + kStartCodeBits + cpmBits + kGobFrameIdBits);
    gob.quant = static_cast<uint8_t>(reader.Read(kQuantBits));
  }

  gob.macroblocks.resize(gob.macroblockCount);
  for (H263Macroblock& macroblock : gob.macroblocks) {
    if (!ReadMacroblock(reader, _info.interPicture, macroblock)) return false;
    // Must follow the call, which may assign the whole macroblock.
    macroblock.endBit = reader.BitPosition();
  }
  return EndsAt(gob, reader.BitPosition());
}

// Only stuffing up to a byte boundary may be left, and at the frame's end an end-of-sequence code.
bool H263Information::EndsAt(const H263Gob& gob, size_t endBit) const {
  if (endBit > gob.endBit) return false;
  const size_t spareBytes = (gob.endBit - endBit) / 8;
  // Compares addresses, so `gob` has to be the element of `_info.gobs` itself, not a copy.
  const bool last = &gob == &_info.gobs.back();
  // The 22-bit end-of-sequence code leaves 2 spare bytes when it directly follows the last
  // macroblock, and 3 when it is aligned to a byte first.
  return spareBytes == 0 || (last && (spareBytes == 2 || spareBytes == 3));
}

}  // namespace kavrel
