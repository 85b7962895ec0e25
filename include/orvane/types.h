// The fixed-width integer names and the codec description that every interface shares.
#pragma once

#include <cstddef>
#include <cstdint>

using Kavrel_Word8 = std::int8_t;
using Kavrel_Word16 = std::int16_t;
using Kavrel_Word32 = std::int32_t;
using Kavrel_Word64 = std::int64_t;
using Kavrel_UWord8 = std::uint8_t;
using Kavrel_UWord16 = std::uint16_t;
using Kavrel_UWord32 = std::uint32_t;
using Kavrel_UWord64 = std::uint64_t;

// Has the compiler check a printf-style call. The arguments are the 1-based positions of the
// format and of its first value; in a member function `this` is position 1.
#ifdef __MINGW32__
#define KAVREL_PRINTF(formatAt, valuesAt) __attribute__((format(gnu_printf, formatAt, valuesAt)))
#else
#define KAVREL_PRINTF(formatAt, valuesAt) __attribute__((format(printf, formatAt, valuesAt)))
#endif

namespace kavrel {

/// Size of a payload name, its terminator included.
inline constexpr std::size_t kPayloadNameSize = 32;

/// Describes a speech codec and the way it is packetised.
struct CodecInst {
  int32_t pltype = -1;                 ///< RTP payload type; -1 in a cleared record.
  char plname[kPayloadNameSize] = {};  ///< Payload name such as "PCMU", in any case.
  int32_t plfreq = 0;                  ///< Sampling frequency in Hz.
  int32_t pacsize = 0;                 ///< Samples per channel in one packet.
  int32_t channels = 0;                ///< 1 or 2.
  int32_t rate = 0;                    ///< Bit rate in bit/s.
};

}  // namespace kavrel
