/*
 * Turns a numeric error code into text by searching a fixed table of inclusive code ranges. The
 * sign of the code is dropped first, so a code and its negative give the same name. The table is
 * scanned from the top and the first range that holds the code wins, so a new row has no effect
 * for codes that a row above it already covers.
 */
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "jitter_buffer/tesva.h"
#include "signal_processing/version.h"

namespace kavrel {
namespace {

struct ErrorName {
  std::string_view name;
  int first;
  // A row for a single code leaves this out, and its range then begins and ends at `first`.
  int last = first;
};

constexpr ErrorName kErrorNames[] = {
    {"OTHER_ERROR", kTesvaErrorOther},
    {"FAULTY_INSTRUCTION", kTesvaErrorInstruction},
    {"FAULTY_NETWORK_TYPE", kTesvaErrorNetworkType},
    {"FAULTY_DELAYVALUE", kTesvaErrorDelayValue},
    {"FAULTY_PLAYOUTMODE", kTesvaErrorPlayoutMode},
    {"CORRUPT_INSTANCE", kTesvaErrorCorruptInstance},
    {"ILLEGAL_MASTER_SLAVE_SWITCH", kTesvaErrorMasterSlaveSwitch},
    {"MASTER_SLAVE_ERROR", kTesvaErrorMasterSlave},
    {"UNKNOWN_BUFSTAT_DECISION", kTesvaErrorDecision},
    {"RECOUT_ERROR_DECODING", kTesvaErrorDecoding},
    {"RECOUT_ERROR_SAMPLEUNDERRUN", kTesvaErrorSampleUnderrun},
    {"RECOUT_ERROR_DECODED_TOO_MUCH", kTesvaErrorDecodedTooMuch},
    {"RECIN_CNG_ERROR", kTesvaErrorSidInsert},
    {"RECIN_UNKNOWNPAYLOAD", kTesvaErrorUnknownPayload},
    {"RECIN_BUFFERINSERT_ERROR", kTesvaErrorBufferInsert},
    {"PBUFFER_INIT_ERROR", kTesvaErrorBufferInit},
    {"PBUFFER_INSERT_ERROR1", kTesvaErrorInsertSamples, kTesvaErrorInsertWhole},
    {"UNKNOWN_G723_HEADER", kTesvaErrorG723Header},
    {"PBUFFER_NONEXISTING_PACKET", kTesvaErrorNoSuchPacket},
    {"PBUFFER_NOT_INITIALIZED", kTesvaErrorNoBuffer},
    {"AMBIGUOUS_ILBC_FRAME_SIZE", kTesvaErrorIlbcFrameSize},
    {"CODEC_DB_FULL", kTesvaErrorDatabaseFull},
    {"CODEC_DB_NOT_EXIST", kTesvaErrorNoSuchCodec, kTesvaErrorNothingToRemove},
    {"CODEC_DB_UNKNOWN_CODEC", kTesvaErrorUnknownCodec},
    {"CODEC_DB_PAYLOAD_TAKEN", kTesvaErrorPayloadTypeTaken},
    {"CODEC_DB_UNSUPPORTED_CODEC", kTesvaErrorUnsupportedCodec},
    {"CODEC_DB_UNSUPPORTED_FS", kTesvaErrorUnsupportedRate},
    {"DTMF_DEC_PARAMETER_ERROR", kTesvaErrorDtmfParameter},
    {"DTMF_INSERT_ERROR", kTesvaErrorDtmfInsert},
    {"DTMF_GEN_UNKNOWN_SAMP_FREQ", kTesvaErrorDtmfRate},
    {"DTMF_NOT_SUPPORTED", kTesvaErrorDtmfUnsupported},
    {"xUNO ERROR", 6010, 6810},
    {"RED_SPLIT_ERROR", kTesvaErrorRedHeader, kTesvaErrorRedSplit},
    {"RTP_TOO_SHORT_PACKET", kTesvaErrorShortPacket},
    {"RTP_CORRUPT_PACKET", kTesvaErrorCorruptPacket},
};

}  // namespace

int KavrelTesva_GetErrorName(int errorCode, char* name, int maxLength) {
  if (!name || maxLength <= 0) return -1;
  // Widening comes before the absolute value because the lowest int has no positive counterpart in
  // an int. An input of -6500 becomes 6500 here, which lies in the range 6010 to 6810 of the xUNO
  // row.
  const int64_t code = std::abs(int64_t{errorCode});
  const auto* entry = std::ranges::find_if(
      kErrorNames, [code](const ErrorName& e) { return code >= e.first && code <= e.last; });
  const bool known = entry != std::end(kErrorNames);
  // Text is written for an unknown code too, so a result of -1 means an untouched `name` only when
  // the check for null and length failed.
  CopyTextPadded(known ? entry->name : "UNKNOWN_ERROR", name, maxLength);
  return known ? 0 : -1;
}

}  // namespace kavrel
