// RTP and RTCP datagrams into an audio module.
#include "rtp_rtcp_session.h"

// Registers receive payload types 0 to 8 without a gap, so that few guesses reach a known one,
// then hands the whole input to the session as datagrams. Registration has to come first, and a
// refused entry aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavrel::test::RtpRtcpSession session(true, "PCMU");
  kavrel::test::Require(session->RegisterReceivePayload("PCMU", 0, 8000, 1, 0));
  kavrel::test::Require(session->RegisterReceivePayload("red", 1, 8000, 1, 0));
  kavrel::test::Require(session->RegisterReceivePayload("telephone-event", 2, 8000, 1, 0));
  kavrel::test::Require(session->RegisterReceivePayload("CN", 3, 8000, 1, 0));
  // The same name as type 3, told apart by its 16000 Hz rate.
  kavrel::test::Require(session->RegisterReceivePayload("CN", 4, 16000, 1, 0));
  kavrel::test::Require(session->RegisterReceivePayload("L16", 5, 32000, 2, 0));
  kavrel::test::Require(session->RegisterReceivePayload("G722", 6, 16000, 2, 0));
  kavrel::test::Require(session->RegisterReceivePayload("G726-40", 7, 8000, 3, 0));
  kavrel::test::Require(session->RegisterReceivePayload("iLBC", 8, 8000, 2, 0));
  session.Run({data, size});
  return 0;
}
