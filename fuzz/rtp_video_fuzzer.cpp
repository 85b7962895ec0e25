// RTP and RTCP datagrams into a video module with FEC.
#include "rtp_rtcp_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavrel::test::RtpRtcpSession session(false, "I420");
  int8_t type = 0;
  for (const char* name : {"red", "ULPFEC", "VP8", "H263", "H263-1998", "MP4V-ES", "I420"}) {
    kavrel::test::Require(session->RegisterReceivePayload(name, type++, 90000, 1, 0));
  }
  session.Run({data, size});
  return 0;
}
