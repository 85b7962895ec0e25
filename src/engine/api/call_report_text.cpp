#include "engine/api/call_report_text.h"

namespace kavrel::engine {
namespace {

std::string RightAligned(int value, size_t width) {
  const std::string digits = std::to_string(value);
  return std::string(digits.size() < width ? width - digits.size() : 0, ' ') + digits;
}

std::string Heading(const std::string& title, size_t underline) {
  return "\n" + title + "\n" + std::string(underline, '-') + "\n\n";
}

std::string ChannelLabel(size_t position) { return "channel " + std::to_string(position) + ":\n"; }

std::string Figures(const StatValue& value, const std::string& unit) {
  const auto line = [&](const std::string& label, int figure) {
    return "  " + label + ":" + RightAligned(figure, 5) + " [" + unit + "]\n";
  };
  return line("min", value.min) + line("max", value.max) + line("avg", value.average);
}

std::string BothSides(const StatValue& transmitted, const StatValue& received) {
  return "Transmitting side:\n" + Figures(transmitted, "dBm0") + "\nReceiving side:\n" +
         Figures(received, "dBm0");
}

}  // namespace

std::string FormatCallReport(const CallReport& report) {
  std::string text = "Kavrel Orvane Call Report\n" + std::string(30, '=') + "\n";
  text += Heading("Network Packet Round Trip Time (RTT)", 36);
  if (report.channels.empty()) return text;
  for (size_t i = 0; i < report.channels.size(); ++i) {
    text += ChannelLabel(i) + Figures(report.channels[i].roundTripMs, "ms");
  }

  text += Heading("Dead-or-Alive Connection Detections", 36);
  for (size_t i = 0; i < report.channels.size(); ++i) {
    text += ChannelLabel(i);
    text += "  #dead :" + RightAligned(report.channels[i].dead, 6) + "\n";
    text += "  #alive:" + RightAligned(report.channels[i].alive, 6) + "\n";
  }

  text += Heading("Long-term Speech Levels", 23);
  text += BothSides(report.levels.speech_tx, report.levels.speech_rx);
  text += Heading("Long-term Noise Levels", 22);
  text += BothSides(report.levels.noise_tx, report.levels.noise_rx);

  text += Heading("Echo Metrics", 12);
  text += "erl:\n" + Figures(report.echo.erl, "dB");
  text += "\nerle:\n" + Figures(report.echo.erle, "dB");
  text += "rerl:\n" + Figures(report.echo.rerl, "dB");
  text += "a_nlp:\n" + Figures(report.echo.a_nlp, "dB");
  return text + "\n<END>";
}

}  // namespace kavrel::engine
