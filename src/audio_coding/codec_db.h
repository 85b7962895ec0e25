// The table of the codecs that the module can send and receive. It is constant, so any thread may
// read it. Names are compared without regard to case.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "jitter_buffer/tesva_types.h"
#include "orvane/types.h"

namespace kavrel {

class ACMCodecWrapper;
class Tracer;

/// What may be sent with a codec.
struct ACMCodecSettings {
  std::array<int, 6> packetSizes{};  ///< In samples; the unused entries are 0.
  int basicCodingBlock = 0;          ///< 0 if the encoder takes a whole packet at once.
  int maxChannels = 1;
};

class ACMCodecDB {
 public:
  enum Row : int {
    kXuno16kHz,
    kXuno32kHz,
    kL16_8kHz,
    kL16_16kHz,
    kL16_32kHz,
    kPCMU,
    kPCMA,
    kILBC,
    kG722,
    kCN8kHz,
    kCN16kHz,
    kCN32kHz,
    kTelephoneEvent,
    kRED,
    kNumCodecs,
  };

  /// Why CodecNumber refuses a description.
  enum Fault : int {
    kInvalidName = -10,
    kInvalidFrequency = -20,
    kInvalidPayloadType = -30,
    kInvalidPacketSize = -40,
    kInvalidRate = -50,
  };

  ACMCodecDB() = delete;

  /// These three return -1 for a row outside the table.
  [[nodiscard]] static int Codec(int row, CodecInst& codec);
  static int CodecFreq(int row);
  static int BasicCodingBlock(int row);

  /// These three need a row of the table.
  static const CodecInst& Defaults(int row);
  static const ACMCodecSettings& Settings(int row);
  static bool IsComfortNoise(int row) { return TesvaDecoders()[row] == kTesvaCodecCN; }

  /// The jitter buffer's id for each row.
  static std::span<const KavrelTesva_CodecId> TesvaDecoders();

  /// The row whose wrapper serves `row`: one object does both xUNO rates.
  static int InstanceRow(int row) { return row == kXuno32kHz ? kXuno16kHz : row; }

  /// The row of a description that can be sent, or a Fault, which the second form also explains.
  [[nodiscard]] static int CodecNumber(const CodecInst& codec, int& instanceRow);
  [[nodiscard]] static int CodecNumber(const CodecInst& codec, int& instanceRow, char* errMessage,
                                       int maxLen);

  /// The same, with the explanation traced as an error.
  [[nodiscard]] static int CheckedCodecNumber(const CodecInst& codec, const Tracer& trace);

  /// The row with that name and frequency, or -1. A receiver takes whatever else it is sent.
  [[nodiscard]] static int ReceiverCodecNumber(const CodecInst& codec, int& instanceRow);

  static bool ValidPayloadType(int payloadType) { return payloadType >= 0 && payloadType <= 127; }
  static bool IsXunoRateValid(int rate) { return rate == -1 || (rate >= 10000 && rate <= 56000); }
  static bool IsILBCRateValid(int rate, int packetSize);

  /// Null for a name and frequency that the table does not hold.
  [[nodiscard]] static std::unique_ptr<ACMCodecWrapper> CreateCodecInstance(const CodecInst& codec);

  /// Appends a line for each codec, as AppendVersionText does.
  [[nodiscard]] static int32_t CodecsVersion(char* version, uint32_t& remainingBufferInBytes,
                                             uint32_t& position);
};

}  // namespace kavrel
