// Our packets before independent judges, tshark and GStreamer, and GStreamer's before us.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>

#include "h263_picture.h"
#include "platform/byte_io.h"
#include "rtp_rtcp/video/h263_information.h"
#include "support/command.h"
#include "support/files.h"
#include "video_frames.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Each test gets a directory of its own, but `in` and `out` are overwritten by every run, so a
// result must be read before the next command starts.
class InteropTest : public testing::Test {
 protected:
  // tshark's full decoding of the packets, as UDP datagrams to a port of that protocol.
  std::string Dissect(const Packets& packets, const std::string& protocol) {
    std::string dump;
    for (const Bytes& packet : packets) {
      // text2pcap starts a new packet wherever the offset returns to zero, so each packet becomes
      // one line that begins with 0000.
      dump += "0000";
      for (const uint8_t byte : packet) {
        char digits[4];
        std::snprintf(digits, sizeof digits, " %02x", byte);
        dump += digits;
      }
      dump += "\n";
    }
    WriteFile(in, AsBytes(dump.data(), std::ssize(dump)));
    // text2pcap puts made-up UDP headers with port 5000 around the packets, and -d ties that port
    // to the protocol. RED and telephone events use dynamic payload types, which tshark can't know
    // unless told.
    const std::string text = RunCommand(
        "text2pcap -q -u 5000,5000 " + in + " " + out + " && tshark -n -V -r " + out +
        " -d udp.port==5000," + protocol + " -d rtp.pt==127,rtp_rfc2198 -d rtp.pt==106,rtpevent");
    // Both checks apply to every dissection, whatever the caller looks for afterwards.
    EXPECT_THAT(text, Not(HasSubstr("Malformed")));
    EXPECT_THAT(text, Not(HasSubstr("Expert Info")));
    return text;
  }

  // Each phrase is sought from where the one before it was found, and any text between them is
  // ignored. Values that occur often, such as an SSRC, are thus tied to the message named before
  // them.
  static void ExpectInOrder(const std::string& text, std::initializer_list<const char*> phrases) {
    size_t position = 0;
    for (const char* phrase : phrases) {
      position = text.find(phrase, position);
      ASSERT_NE(position, std::string::npos) << "no \"" << phrase << "\" in\n" << text;
    }
  }

  // Packets travel to and from GStreamer in files, each with its length in front (RFC 4571).
  static Packets Unframe(const Bytes& stream) {
    Packets packets;
    for (ByteReader reader(stream); reader.Remaining() > 0;) {
      // Two bytes of length, then that many bytes of packet.
      const std::span<const uint8_t> packet = reader.Take(reader.U16());
      packets.emplace_back(packet.begin(), packet.end());
    }
    return packets;
  }

  // Runs the elements over `input`, and returns what they yield.
  Bytes Launch(const Bytes& input, const std::string& elements) {
    WriteFile(in, input);
    // With -m, gst-launch also prints the messages that elements post. They are kept because a
    // detected telephone event shows up only there.
    messages = RunCommand("gst-launch-1.0 -m filesrc blocksize=1000000 location=" + in + " ! " +
                          elements + " ! filesink location=" + out);
    return ReadFile(out);
  }

  Bytes Depayload(const Packets& packets, const std::string& caps, const std::string& elements) {
    // The length is the lower half of a big-endian 32-bit word: 172 is 000000ac, of which 00ac
    // goes in front of the packet.
    Bytes stream;
    for (const Bytes& packet : packets)
      stream = Join({stream, Tail(Word(packet.size()), 2), packet});
    return Launch(stream, "application/x-rtp-stream," + caps + " ! rtpstreamdepay ! " + elements);
  }

  // Declared before the two paths, which are made from it.
  TempDir directory;
  const std::string in = directory.Path("in");
  const std::string out = directory.Path("out");
  std::string messages;
};

TEST_F(InteropTest, TsharkReadsEveryRtcpMessage) {
  Endpoint near;
  EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kCompound), 0);
  EXPECT_EQ(near->SetNACKStatus(NACKMethod::kRtcp), 0);
  EXPECT_EQ(near->SetSendingStatus(true), 0);
  EXPECT_EQ(near->SetCNAME("ann@example.org"), 0);
  EXPECT_EQ(near->AddMixedCNAME(7, "bo"), 0);
  const uint32_t csrc = 7;
  EXPECT_EQ(near->SetCSRCs(&csrc, 1), 0);
  // The sequence number 0x20005 is two cycles and number 5. The last delay counts in units of
  // 1/65536 second, so 0x10000 reads as 1000 milliseconds.
  const RTCPReportBlock block{51, 1234, 0x20005, 77, 0x12345678, 0x10000};
  EXPECT_EQ(near->AddRTCPReportBlock(9, &block), 0);
  near.Send(kPcma, 0, Bytes(160));
  // Of the numbers 10 to 13 two are missing, which the report must show as 2 lost and a fraction
  // of 127. The RTCP packet asks for a bit rate limit with mantissa 100000 and overhead 40, and
  // the answer to it (TMMBN) must repeat both.
  near.Receive({RtpPacket(kPcmu, 10, 0, Bytes(1)), RtpPacket(kPcmu, 13, 0, Bytes(1)),
                Hex("80c90001 22222222 83cd0004 22222222 00000000 11111111 030d4028")});
  EXPECT_EQ(near->SetRTCPApplicationSpecificData(5, 0x54455354, Hex("01020304").data(), 4), 0);
  // The levels are signed bytes, so 200 reads as -56 and 190 as -66. The quality scores are in
  // tenths: 41 is 4.1.
  const RTCPVoIPMetric metric{1,  2,  3,  4,  500, 600, 700, 800, 200, 190,
                              30, 16, 90, 91, 41,  42,  0,   60,  120, 240};
  EXPECT_EQ(near->SetRTCPVoIPMetrics(&metric), 0);
  EXPECT_EQ(near->SendRTCP(kRtcpFlagPli | kRtcpFlagFir | kRtcpFlagTmmbr), 0);
  EXPECT_EQ(near->SendRTCPSliceLossIndication(33), 0);
  // The picture number goes out in base-128 digits: 128 is 81 00, seen below at the end of
  // 00088100 after the payload type 8 of PCMA.
  EXPECT_EQ(near->SendRTCPReferencePictureSelection(128), 0);
  const uint16_t lost[] = {11, 12};
  EXPECT_EQ(near->SendNACK(lost, 2), 0);
  // Ending the call is what sends the Goodbye, which names our SSRC and the CSRC 7.
  EXPECT_EQ(near->SetSendingStatus(false), 0);

  const std::string text = Dissect(near.rtcp, "rtcp");
  EXPECT_THAT(text, Not(HasSubstr("length check: Wrong")));
  ExpectInOrder(text, {"Sender Report", "Sender SSRC: 0x11111111", "packet count: 1\n",
                       "octet count: 160\n", "Identifier: 0x22222222", "Fraction lost: 127 / 256",
                       "packets lost: 2\n", "received: 13\n", "Identifier: 0x00000009",
                       "Fraction lost: 51 / 256", "packets lost: 1234\n", "cycles count: 2\n",
                       "jitter: 77\n", "(0x12345678)", "(1000 milliseconds)",
                       "Text: ann@example.org\n", "Identifier: 0x00000007", "Text: bo\n"});
  // Each call searches from the top again, so the groups are independent of each other. Mantissa
  // 117187 with exponent 8 stands for 117187 * 256 = 29999872 bits per second.
  ExpectInOrder(
      text, {"Picture Loss Indication", "Media source SSRC: 0x22222222", "Full Intra Request",
             "SSRC: 0x22222222", "Sequence Number: 1\n", "Subtype: 5\n", "Name (ASCII): TEST\n",
             "data: 01020304\n", "(TMMBR)", "SSRC: 0x22222222", "Exp: 8\n", "Mantissa: 117187\n",
             "(TMMBN)", "SSRC: 0x22222222", "Mantissa: 100000\n", "Overhead: 40\n"});
  ExpectInOrder(text, {"VoIP Metrics",
                       "Identifier: 0x22222222",
                       "lost: 1 / 256",
                       "discarded: 2 / 256",
                       "Burst Density: 3\n",
                       "Gap Density: 4\n",
                       ": 500\n",
                       ": 600\n",
                       ": 700\n",
                       ": 800\n",
                       "Signal Level: -56\n",
                       "Noise Level: -66\n",
                       "Loss: 30\n",
                       "Gmin: 16\n",
                       "R Factor: 90\n",
                       "R Factor: 91\n",
                       "Quality: 4.1\n",
                       "Quality: 4.2\n",
                       "Size: 60\n",
                       "Size: 120\n",
                       "Size: 240\n"});
  ExpectInOrder(text, {"Slice Loss Indication", "First MB: 0\n", "MBs: 8191\n", "Picture ID: 33\n",
                       "Reference Picture Selection", "00088100\n", "Generic negative ack",
                       "PID: 11\n", "Frames 12 lost", "Receiver Report", "Goodbye",
                       "Identifier: 0x11111111", "Identifier: 0x00000007"});
}

TEST_F(InteropTest, TsharkReadsRedEventsAndTheLevel) {
  Endpoint near;
  EXPECT_EQ(near->SetRTPAudioLevelIndicationStatus(true, 3), 0);
  EXPECT_EQ(near->SetAudioLevel(30), 0);
  near.SendRed(kPcma, 0, Hex("0101"), Hex("00"));
  // The second frame carries the first as its redundant block, 160 timestamp units back and two
  // bytes long.
  near.SendRed(kPcma, 160, Hex("020202"), Hex("0101"));
  EXPECT_EQ(near->SendTelephoneEventOutband(11, 40, 12), 0);
  // The event goes out as the audio timestamps move on. At 8000 Hz its 40 ms are 320 units, so a
  // packet with 160 comes before the end at 320.
  for (const uint32_t timestamp : {320, 480, 640}) near.Send(kPcma, timestamp, Bytes(1));

  // The extension byte 9e is the level 30 (1e) with the top bit set.
  ExpectInOrder(
      Dissect(near.rtp, "rtp"),
      {"Marker: True",      "G.711 PCMA",      "Identifier: 3\n",    "Extension Data: 9e\n",
       "RFC 2198",          "Follow: Set",     "G.711 PCMA",         "offset: 160\n",
       "length: 2\n",       "Follow: Not set", "G.711 PCMA",         "Payload: 0101\n",
       "Payload: 020202\n", "Marker: True",    "DTMF Pound # (11)",  "End of Event: False",
       "Volume: 12\n",      "Duration: 160\n", "End of Event: True", "Duration: 320\n"});
}

TEST_F(InteropTest, AudioPayloadsPassBothWays) {
  // Every packet holds 160 bytes, but the timestamp steps differ: L16 has two bytes per sample, so
  // 80, and G.722 counts at 8000 Hz although it samples at 16000.
  const struct {
    int8_t type;
    uint32_t samplesPerPacket;
    std::string element;
    std::string rtpCaps;
    std::string source;
  } codecs[] = {
      {kPcmu, 160, "rtppcmu", "encoding-name=PCMU,clock-rate=8000",
       "audio/x-mulaw,rate=8000,channels=1"},
      {kPcma, 160, "rtppcma", "encoding-name=PCMA,clock-rate=8000",
       "audio/x-alaw,rate=8000,channels=1"},
      {kG722, 160, "rtpg722", "encoding-name=G722,clock-rate=8000",
       "audio/G722,rate=16000,channels=1"},
      {kL16, 80, "rtpL16", "encoding-name=L16,clock-rate=16000,channels=1",
       "rawaudioparse pcm-format=s16be sample-rate=16000 num-channels=1"},
  };
  const Bytes audio = Random(1).NextBytes(160 * 50);
  for (const auto& codec : codecs) {
    SCOPED_TRACE(codec.element);
    Endpoint near;
    for (uint32_t i = 0; i < 50; ++i) {
      near.Send(codec.type, i * codec.samplesPerPacket,
                Bytes(&audio[i * 160], &audio[i * 160] + 160));
    }
    EXPECT_EQ(Depayload(near.rtp, "media=audio," + codec.rtpCaps, codec.element + "depay"), audio);

    // GStreamer may cut the audio at other places than we do, so only the joined bytes are
    // compared.
    near.Receive(Unframe(Launch(
        audio, codec.source + " ! " + codec.element +
                   "pay max-ptime=20000000 pt=" + std::to_string(codec.type) + " ! rtpstreampay")));
    EXPECT_EQ(near.DeliveredBytes(), audio);
  }
}

TEST_F(InteropTest, TelephoneEventsAreReportedOnceBothWays) {
  Endpoint near;
  EXPECT_EQ(near->SetTelephoneEventStatus(true, false, true), 0);
  RunCommand(GSTREAMER_DTMF_SOURCE " " + out + " 5 5 11");
  const Packets packets = Unframe(ReadFile(out));
  // Three events, each with its start and its end sent three times, make at least 18 packets.
  EXPECT_GE(packets.size(), 18U);
  near.Receive(packets);
  // Keeps the tones alone, without the start of event 0 that the generator adds to flush the last
  // real one.
  std::erase_if(near.events,
                [](auto& event) { return !event.starts_with("tone") || event == "tone 0 0"; });
  // The two fives must stay two events, and the repeated packets of each must not be reported
  // again. The second number is 0 at the start and 1 at the end.
  EXPECT_THAT(near.events, ElementsAre("tone 5 0", "tone 5 1", "tone 5 0", "tone 5 1", "tone 11 0",
                                       "tone 11 1"));

  // 100 ms are 800 timestamp units, so the audio below runs just long enough to finish the event.
  EXPECT_EQ(near->SendTelephoneEventOutband(7, 100, 10), 0);
  for (uint32_t timestamp = 0; timestamp <= 800; timestamp += 160)
    near.Send(kPcmu, timestamp, Bytes(1));
  Depayload(near.rtp, "media=audio,encoding-name=TELEPHONE-EVENT,clock-rate=8000,payload=106",
            "rtpdtmfdepay");
  EXPECT_THAT(messages, HasSubstr("dtmf-event, number=(int)7, volume=(int)10"));
  // The first and the last match are the same, so the event was posted once.
  EXPECT_EQ(messages.find("dtmf-event"), messages.rfind("dtmf-event"));
}

TEST_F(InteropTest, GStreamerRecoversLossesFromOurRed) {
  Endpoint near;
  Random random(1);
  // GStreamer numbers a recovered packet by the one before it, so the call opens without RED.
  Packets frames{random.NextBytes(160)};
  near.Send(kPcmu, 160, frames.back());
  const auto speak = [&](int count) {
    for (; count > 0; --count) {
      frames.push_back(random.NextBytes(160));
      // The frame was just appended, so size() - 2 is the one before it, which travels along as
      // the redundant copy.
      near.SendRed(kPcmu, frames.size() * 160, frames.back(), frames[frames.size() - 2]);
    }
  };
  speak(10);
  frames.push_back(Hex("40"));
  near.Send(kCn, frames.size() * 160, frames.back(), kAudioFrameComfortNoise);
  speak(10);

  // Among the lost are the first frame with RED on and the first after comfort noise.
  for (const std::vector<size_t>& lost : {std::vector<size_t>{4, 15, 18}, {1, 12}, {2, 13}}) {
    Packets arriving;
    // One packet goes out per frame, so an index means the same in near.rtp and in frames. No two
    // lost packets are neighbours, as each is recovered from the one after it.
    for (size_t i = 0; i < near.rtp.size(); ++i) {
      if (std::count(lost.begin(), lost.end(), i) == 0) arriving.push_back(near.rtp[i]);
    }
    Packets payloads;
    for (const Bytes& packet : Unframe(Depayload(arriving, "media=audio,clock-rate=8000",
                                                 "rtpreddec pt=127 ! rtpstreampay"))) {
      payloads.push_back(Tail(packet, 12));
      // The comfort noise frame is the only one with a single byte, so the size tells which
      // payload type to expect.
      EXPECT_EQ(HeaderOf(packet).payloadType, payloads.back().size() == 1 ? kCn : kPcmu);
    }
    EXPECT_EQ(payloads, frames) << testing::PrintToString(lost);
  }
}

// Drops the zeros at the end of each H.263 picture, of which one depayloader adds a few.
Bytes WithoutPadding(const Bytes& stream) {
  Bytes kept;
  // Runs one step past the end so that the last picture is trimmed too. Trimming comes before the
  // byte at i is kept, so the zeros that open a start code stay. Zeros that belong to a picture's
  // own end go as well, which is why both sides of a comparison need this.
  for (size_t i = 0; i <= stream.size(); ++i) {
    if (i == stream.size() || StartsH263Picture(std::span(stream).subspan(i))) {
      while (!kept.empty() && kept.back() == 0) kept.pop_back();
    }
    if (i < stream.size()) kept.push_back(stream[i]);
  }
  return kept;
}

TEST_F(InteropTest, GStreamerReassemblesOurVideo) {
  const struct {
    int8_t type;
    int room;
    std::string name;
    std::string element;
  } formats[] = {{kH263, 1400, "H263", "rtph263depay"},  // mode A
                 {kH263, 150, "H263", "rtph263depay"},   // mode B
                 {kH263Plus, 300, "H263-1998", "rtph263pdepay"},
                 {kMpeg4, 300, "MP4V-ES", "rtpmp4vdepay"}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.name);
    Endpoint near(Medium::kVideo);
    SetRoom(near, format.room);
    Bytes stream;
    for (uint32_t i = 0; i < 4; ++i) {
      // The first picture is intra and the rest inter. The third has its GOBs on byte boundaries,
      // so packets are cut from both aligned and unaligned ones.
      const Bytes frame = format.type == kMpeg4
                              ? Mpeg4Frame(i == 0, 20, i)
                              : MakeH263Picture({.inter = i > 0, .alignGobs = i == 2}, i).bytes;
      ASSERT_EQ(near.Send(format.type, i * 3000, frame, kVideoFrameKey), 0);
      stream = Join({stream, frame});
    }
    const std::string caps = "media=video,clock-rate=90000,payload=" + std::to_string(format.type);
    const Bytes received =
        Depayload(near.rtp, caps + ",encoding-name=" + format.name, format.element);
    if (format.type == kH263Plus) {
      EXPECT_EQ(WithoutPadding(received), WithoutPadding(stream));
    } else {
      EXPECT_EQ(received, stream);
    }
  }
}

TEST_F(InteropTest, Vp8PassesBothWays) {
  // Without temporal layers our descriptor is that of RFC 7741.
  RunCommand(
      "gst-launch-1.0 videotestsrc num-buffers=1 pattern=snow ! video/x-raw,width=96,height=96"
      " ! vp8enc ! tee name=t ! queue ! filesink location=" +
      in +
      " t. ! queue ! rtpvp8pay pt=120 mtu=500 picture-id-mode=2 ! rtpstreampay"
      " ! filesink location=" +
      out);
  const Bytes frame = ReadFile(in);
  // At an MTU of 500 this takes at least three packets, so reassembly is really put to the test.
  ASSERT_GT(frame.size(), 1000U);
  Endpoint near(Medium::kVideo);
  near.Receive(Unframe(ReadFile(out)));
  EXPECT_EQ(near.DeliveredBytes(), frame);
  EXPECT_EQ(near.delivered.at(0).info.frameType, kVideoFrameKey);

  SetRoom(near, 400);
  // Picture number 300 doesn't fit in seven bits, so the descriptor needs the long form.
  SendVp8(near, 0, frame, {}, {false, 300, kNoTl0PicIdx, kNoTemporalIdx});
  EXPECT_EQ(Depayload(near.rtp, "media=video,clock-rate=90000,encoding-name=VP8", "rtpvp8depay"),
            frame);
}

}  // namespace
}  // namespace kavrel::test
