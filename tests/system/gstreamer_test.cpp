// Live calls with GStreamer's rtpbin over loopback UDP, in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "support/command.h"
#include "support/files.h"
#include "support/measures.h"
#include "support/ports.h"
#include "support/speech.h"
#include "system/listening.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
constexpr int kLineHz = 8000;
constexpr int kSpeechSeconds = 5;
// Serves three times: as the length the peer's input is padded to, as the longest the call may
// run, and as the tolerance for the time in its report.
constexpr int kPatienceSeconds = 60;

struct Law {
  const char* name;
  const char* coder;      ///< Stem of GStreamer's encoder and decoder.
  const char* payloader;  ///< Stem of its payloader and depayloader.
};

/// A GStreamer endpoint that says `speech` and then stays silent. It runs while this exists.
class Peer {
 public:
  Peer(const Law& law, Samples speech, int port, int ourPort) {
    // The silence keeps the file from running out, which would end the pipeline and its reports:
    // 60 s at 8000 Hz are 480,000 samples, of which 40,000 are speech.
    speech.resize(size_t{kPatienceSeconds} * kLineHz);
    WriteFile(_directory.Path("says"), ToPcm(speech));
    const std::string here = std::string(" address=") + kLoopback + " port=";
    const std::string there = std::string(" host=") + kLoopback + " port=";

    // The shell runs the pipeline in the background and looks every 50 ms for the stop file and
    // for the end of the pipeline or of the shell's parent. If the pipeline still runs then, it is
    // killed and the command succeeds. If it has ended by itself, `kill` fails, and so does the
    // command.
    std::ostringstream command;
    // RTP uses the given ports and RTCP the ones above them. The packet times are in nanoseconds,
    // so each packet holds 20 ms. The unbuffered file sink lets the recording be read up to the
    // moment of the kill.
    command << "cd " << _directory.Path("") << " || exit; gst-launch-1.0 -q rtpbin name=bin"
            << " 'sdes=application/x-rtp-source-sdes,cname=(string)gstreamer.example.org'"
            << " filesrc location=says ! rawaudioparse pcm-format=s16le num-channels=1"
            << " sample-rate=" << kLineHz << " ! " << law.coder << "enc ! " << law.payloader
            << "pay min-ptime=20000000 max-ptime=20000000 ! bin.send_rtp_sink_0"
            << " bin.send_rtp_src_0 ! udpsink async=false" << there << ourPort
            << " bin.send_rtcp_src_0 ! udpsink sync=false async=false" << there << ourPort + 1
            << " udpsrc" << here << port
            << " caps=application/x-rtp,media=audio,clock-rate=" << kLineHz
            << ",encoding-name=" << law.name << " ! bin.recv_rtp_sink_0"
            << " udpsrc" << here << port + 1 << " ! bin.recv_rtcp_sink_0"
            << " bin. ! " << law.payloader << "depay ! " << law.coder << "dec"
            << " ! filesink async=false buffer-mode=unbuffered location=hears"
            << " & until [ -e stop ] || ! kill -0 $! $PPID; do sleep 0.05; done;"
            << " kill $! && { wait; true; }";
    _running = std::async(std::launch::async, RunCommand, command.str());
  }
  // Without the stop file, the destructor of `_running` would wait for a command that goes on
  // running.
  ~Peer() { WriteFile(_directory.Path("stop"), {}); }

  bool HasEnded() const {
    // Only to be asked before Stop, whose get() leaves the future without a state to wait for.
    return _running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  /// Returns what it has heard. Throws, with its complaint, if it gave up by itself.
  Samples Stop() {
    WriteFile(_directory.Path("stop"), {});
    // Waits for the shell to end, so that nothing is still writing the recording, and rethrows
    // what RunCommand threw.
    _running.get();
    return FromPcm(ReadFile(_directory.Path("hears")));
  }

 private:
  // Declared before `_running` and so destroyed after it: the directory stays until the command
  // has ended.
  const TempDir _directory;
  std::future<std::string> _running;
};

class GStreamerCall : public testing::TestWithParam<Law> {};

TEST_P(GStreamerCall, SpeechAndRtcpPassBothWays) {
  const Samples weSay = Speech(kRateHz, kSpeechSeconds);
  const Samples peerSays = Speech(kLineHz, kSpeechSeconds, Talker::kReader);
  const int ourPort = FreePortPair();
  const int peerPort = FreePortPair();
  Party us;
  const int channel = us.Must(us.base.CreateChannel());
  us.Must(us.codec.SetSendCodec(channel, us.Codec(GetParam().name, kLineHz)));
  us.Must(us.base.SetLocalReceiver(channel, ourPort, kDefaultPort, kLoopback));
  us.Must(us.base.SetSendDestination(channel, peerPort, kLoopback));
  // Room for the hiccups of a busy machine.
  us.Must(us.sync.SetMinimumPlayoutDelay(channel, 200));
  us.Start(channel);
  Peer peer(GetParam(), peerSays, peerPort, ourPort);

  // We speak once the peer is up, and listen for a second more. A round-trip time exists only when
  // the peer has taken our sender report and we have taken its answer.
  Samples weHear;
  RTCPStatistics stats = {};
  size_t spoken = 0;
  auto next = std::chrono::steady_clock::now();
  const auto giveUp = next + std::chrono::seconds(kPatienceSeconds);
  // `spoken` counts on through the silence after the speech, up to 80,000 + 16,000 samples. A peer
  // that has ended breaks the loop early, so that Stop can pass on its complaint.
  while ((spoken < weSay.size() + kRateHz || stats.rttMs == 0) && next < giveUp &&
         !peer.HasEnded()) {
    // The deadlines are absolute, so a late round is followed by shorter sleeps and the call keeps
    // to real time.
    std::this_thread::sleep_until(next += std::chrono::milliseconds(10));
    const bool peerIsUp = stats.packetsReceived > 0;
    us.Record(peerIsUp && spoken < weSay.size() ? SampleView(&weSay[spoken], us.blockSize)
                                                : SampleView());
    if (peerIsUp) spoken += us.blockSize;
    Append(weHear, us.Play());
    us.Must(us.rtp.GetRTCPStatistics(channel, stats));
  }
  const Samples peerHears = peer.Stop();

  EXPECT_GT(Likeness(peerSays, Resampled(weHear, kRateHz, kLineHz), kLineHz), kSameSpeech);
  EXPECT_GT(Likeness(Speech(kLineHz, kSpeechSeconds), peerHears, kLineHz), kSameSpeech);
  EXPECT_GT(stats.rttMs, 0);
  EXPECT_LT(stats.rttMs, 1000);

  char name[kCnameTextSize];
  ASSERT_EQ(us.rtp.GetRemoteRTCP_CNAME(channel, name), 0);
  EXPECT_STREQ(name, "gstreamer.example.org");
  unsigned seconds = 0;
  unsigned unused = 0;
  EXPECT_EQ(us.rtp.GetRemoteRTCPData(channel, seconds, unused, unused, unused), 0);
  // NTP time in a sender report counts from 1900, std::time from 1970. Between them lie 25,567
  // days of 86,400 s.
  constexpr unsigned kFrom1900To1970 = 2'208'988'800;
  EXPECT_NEAR(seconds - kFrom1900To1970, std::time(nullptr), kPatienceSeconds);
}

INSTANTIATE_TEST_SUITE_P(, GStreamerCall,
                         testing::Values(Law{"PCMU", "mulaw", "rtppcmu"},
                                         Law{"PCMA", "alaw", "rtppcma"}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace kavrel::test
