// Finds the places at which a coded H.263 picture may be cut: its groups of blocks (GOBs) and,
// within one, its macroblocks. It decodes no more of the bit stream than that takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavrel {

/// The source formats 1 to 5 of the picture header.
struct H263Format {
  uint16_t width;
  uint16_t height;
  uint8_t gobs;

  constexpr size_t TotalMBs() const { return size_t{width} / 16 * height / 16; }
  constexpr size_t MBsPerGob() const { return TotalMBs() / gobs; }
};

inline constexpr uint8_t kH263ExtendedFormat = 7;

/// Nothing for any other format.
std::optional<H263Format> H263StandardFormat(uint32_t sourceFormat);

/// Whether `bytes` begin with the 22 bits of a picture start code.
bool StartsH263Picture(std::span<const uint8_t> bytes);

/// Bit positions count from the start of the frame.
struct H263Macroblock {
  size_t endBit = 0;
  int8_t hmv1 = 0;  ///< The first motion vector difference, in half samples.
  int8_t vmv1 = 0;
};

/// A GOB with a header, together with those after it that have none.
struct H263Gob {
  uint8_t number = 0;
  size_t startBit = 0;
  size_t endBit = 0;
  size_t macroblockCount = 0;  ///< 0 in the extended format.

  /// Filled by GetMBInfo.
  uint8_t quant = 0;
  std::vector<H263Macroblock> macroblocks;
};

struct H263Info {
  uint8_t pictureFormat = 0;
  uint8_t pictureTypeBits = 0;  ///< I, U, S and A of RFC 2190, from bit 3 down.
  uint8_t pictureQuant = 0;
  bool cpm = false;
  bool interPicture = false;
  std::vector<H263Gob> gobs;  ///< The picture header opens the first.
};

class H263Information {
 public:
  void Reset();

  /// Reads a new frame, which must outlive the calls of GetMBInfo for it. Null when it is not a
  /// picture or its GOB numbers are impossible.
  const H263Info* GetInfo(std::span<const uint8_t> frame);

  /// That entry of the frame's GOBs with its macroblocks, which are read once. Null when there is
  /// no such entry, or when its bits cannot be read; the frame is then forgotten.
  const H263Gob* GetMBInfo(size_t gob);

  /// The number within the picture of that entry's first macroblock, or -1.
  int32_t GOBStartMB(size_t gob) const;

 private:
  [[nodiscard]] bool ReadPictureHeader();
  [[nodiscard]] bool FindGobs();
  [[nodiscard]] bool CountMacroblocks();
  [[nodiscard]] bool ReadMacroblocks(H263Gob& gob) const;
  bool EndsAt(const H263Gob& gob, size_t endBit) const;

  std::span<const uint8_t> _frame;
  H263Info _info;
};

}  // namespace kavrel
