// g722_judge DATAGRAMS SPEECH: decodes, with spandsp, the G.722 packets that the console driver
// sent itself and compares them with the speech that its microphone heard. DATAGRAMS has the lines
// "PORT SECOND_BYTE HEX" of datagram_tap.cpp; SPEECH is raw 16-bit mono at 16 kHz. Exits 0 if the
// speech came through, 1 if it did not, and 2 if the packets do not yet span the whole speech.
#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRtpPort = 8889;
constexpr int kG722PayloadType = 9;
constexpr int kRateHz = 16000;
constexpr int kSamplesPerTick = 2;  // G.722's RTP clock runs at 8 kHz (RFC 3551, 4.5.2)
constexpr int kWindow = kRateHz / 2;
constexpr int kEnvelopeStep = 80;                 // 5 ms
constexpr int kFineSearch = 320;                  // 20 ms either way, for drift within the call
constexpr int kMisalignment = 27 * kWindow / 10;  // the control compares against the wrong speech
constexpr int kNoisePacketsAfterTheSpeech = 50;
constexpr double kRequiredMedian = 0.3;
constexpr double kRequiredMargin = 0.2;

using Samples = std::vector<double>;

struct Packet {
  uint32_t timestamp;
  std::vector<uint8_t> payload;
};

struct Received {
  std::map<uint16_t, Packet> g722;  // by sequence number
  int sentAfterwards = 0;           // packets of other types that came after the last of those
};

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The G.722 packets, from their RTP headers (RFC 3550, 5.1).
Received ReadPackets(const char* path) {
  Received received;
  std::vector<uint16_t> others;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int port = 0, secondByte = 0;
    std::string hex;
    if (!(fields >> port >> secondByte >> hex) || port != kRtpPort) continue;
    const std::vector<uint8_t> bytes = FromHex(hex);
    if (bytes.size() < 12 || bytes[0] >> 6 != 2) continue;
    const auto sequence = static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);
    size_t header = 12 + 4 * (bytes[0] & 0x0f);
    if ((bytes[0] & 0x10) != 0 && bytes.size() >= header + 4) {
      header += 4 + 4 * ((bytes[header + 2] << 8) | bytes[header + 3]);
    }
    if ((bytes[1] & 0x7f) != kG722PayloadType || bytes.size() <= header) {
      others.push_back(sequence);
      continue;
    }
    const uint32_t timestamp =
        (uint32_t{bytes[4]} << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7];
    received.g722[sequence] = {timestamp, {bytes.begin() + static_cast<long>(header), bytes.end()}};
  }
  if (!received.g722.empty()) {
    // Sequence numbers wrap at 2^16 and start anywhere.
    uint16_t last = received.g722.begin()->first;
    for (const auto& [sequence, packet] : received.g722) {
      if (static_cast<uint16_t>(sequence - last) < 0x8000) last = sequence;
    }
    for (const uint16_t sequence : others) {
      const auto ahead = static_cast<uint16_t>(sequence - last);
      received.sentAfterwards += ahead != 0 && ahead < 0x8000;
    }
  }
  return received;
}

// Each packet at its timestamp; what was not sent stays silent.
Samples Decode(const std::map<uint16_t, Packet>& packets) {  // by sequence number
  std::vector<const Packet*> ordered;
  for (const auto& [sequence, packet] : packets) ordered.push_back(&packet);
  if (ordered.empty()) return {};
  const uint32_t first =
      std::min_element(
          ordered.begin(), ordered.end(),
          [](auto a, auto b) { return static_cast<int32_t>(a->timestamp - b->timestamp) < 0; })[0]
          ->timestamp;
  std::sort(ordered.begin(), ordered.end(),
            [first](auto a, auto b) { return a->timestamp - first < b->timestamp - first; });
  g722_decode_state_t* decoder = g722_decode_init(nullptr, 64000, 0);
  Samples heard;
  std::vector<int16_t> block;
  for (const Packet* packet : ordered) {
    const size_t at = size_t{packet->timestamp - first} * kSamplesPerTick;
    if (at > 600u * kRateHz) break;  // not a plausible call
    block.resize(packet->payload.size() * 2);
    const int decoded = g722_decode(decoder, block.data(), packet->payload.data(),
                                    static_cast<int>(packet->payload.size()));
    heard.resize(std::max(heard.size(), at + static_cast<size_t>(decoded)));
    std::copy_n(block.begin(), decoded, heard.begin() + static_cast<long>(at));
  }
  g722_decode_free(decoder);
  return heard;
}

Samples ReadSpeech(const char* path) {
  std::ifstream in(path, std::ios::binary);
  Samples speech;
  int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample))) speech.push_back(sample);
  return speech;
}

Samples Envelope(const Samples& signal) {
  Samples envelope(signal.size() / kEnvelopeStep);
  for (size_t i = 0; i < envelope.size(); ++i) {
    for (int k = 0; k < kEnvelopeStep; ++k) envelope[i] += std::abs(signal[i * kEnvelopeStep + k]);
  }
  double mean = 0;
  for (const double value : envelope) mean += value;
  mean /= std::max<size_t>(envelope.size(), 1);
  for (double& value : envelope) value -= mean;
  return envelope;
}

// Where the speech starts in what was heard, from the best match of their loudness over time.
long CoarseOffset(const Samples& heard, const Samples& speech) {
  const Samples a = Envelope(heard), b = Envelope(speech);
  long best = 0;
  double bestScore = -1e300;
  for (long lag = 0; lag + 1 < static_cast<long>(a.size()); ++lag) {
    double score = 0;
    for (size_t i = 0; i < b.size() && lag + i < a.size(); ++i) score += a[lag + i] * b[i];
    if (score > bestScore) bestScore = score, best = lag;
  }
  return best * kEnvelopeStep;
}

double Correlation(const Samples& x, long xAt, const Samples& y, long yAt) {
  double xy = 0, xx = 0, yy = 0;
  for (long i = 0; i < kWindow; ++i) {
    const double a = x[xAt + i], b = y[yAt + i];
    xy += a * b, xx += a * a, yy += b * b;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

double Energy(const Samples& x, long at) {
  double sum = 0;
  for (long i = 0; i < kWindow; ++i) sum += x[at + i] * x[at + i];
  return sum / kWindow;
}

// The median over the half-seconds of speech of the best correlation near the expected alignment.
double MedianCorrelation(const Samples& heard, long offset, const Samples& speech, long shift) {
  std::vector<double> scores;
  const auto length = static_cast<long>(speech.size());
  for (long at = kFineSearch; at + kWindow + kFineSearch < length; at += kWindow) {
    if (Energy(speech, at) < 1e5) continue;  // a pause: below -40 dBFS
    const long reference = (at + shift) % (length - kWindow - kFineSearch);
    double best = 0;
    for (long lag = -kFineSearch; lag <= kFineSearch; ++lag) {
      const long from = offset + at + lag;
      if (from < 0 || from + kWindow > static_cast<long>(heard.size())) continue;
      best = std::max(best, Correlation(heard, from, speech, reference));
    }
    scores.push_back(best);
  }
  if (scores.empty()) return 0;
  std::nth_element(scores.begin(), scores.begin() + static_cast<long>(scores.size() / 2),
                   scores.end());
  return scores[scores.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: g722_judge DATAGRAMS SPEECH\n";
    return 1;
  }
  const Samples speech = ReadSpeech(argv[2]);
  const Received received = ReadPackets(argv[1]);
  Samples heard = Decode(received.g722);
  // All was sent once the packets span half a second beyond the speech, or once comfort noise has
  // gone on for longer than any pause in it.
  const bool allSent = heard.size() >= speech.size() + kWindow ||
                       received.sentAfterwards >= kNoisePacketsAfterTheSpeech;
  if (speech.empty() || !allSent) return 2;
  const long offset = CoarseOffset(heard, speech);
  // What was not sent was silence.
  heard.resize(std::max(heard.size(), offset + speech.size() + kWindow));

  const double median = MedianCorrelation(heard, offset, speech, 0);
  const double control = MedianCorrelation(heard, offset, speech, kMisalignment);
  std::printf(
      "G.722 heard %.1f s, speech from %.2f s; median correlation %.2f, against other speech "
      "%.2f\n",
      static_cast<double>(heard.size()) / kRateHz, static_cast<double>(offset) / kRateHz, median,
      control);
  return median >= kRequiredMedian && median >= control + kRequiredMargin ? 0 : 1;
}
