#include "engine/api/call_report_text.h"
#include "engine/api/interfaces.h"
#include "platform/file_stream.h"

namespace kavrel::engine {
namespace {

constexpr StatValue kUnavailable = {kMetricUnavailable, kMetricUnavailable, kMetricUnavailable};

int ResetChannelStatistics(Channel& channel) {
  channel.Events().ResetDeadOrAliveCounters();
  channel.Reports().ResetRTCPStatistics();
  return 0;
}

class OrvCallReportImpl final : public Api<OrvCallReport> {
 public:
  explicit OrvCallReportImpl(SharedData& shared)
      : Api(shared,
            {"OrvCallReportImpl", "OrvCallReportImpl() - ctor", "~OrvCallReportImpl() - dtor"}) {}

  [[nodiscard]] int ResetCallReportStatistics(int channel) override {
    const CallName call = TraceCall("ResetCallReportStatistics(channel=%d)", channel);
    return WhenInitialized([&] {
      if (const char* fault = RestartMetrics()) return Refuse(ORV_APM_ERROR, call, fault);
      if (channel != kAllChannels) return OnChannel(channel, call, ResetChannelStatistics);
      _shared.channels.ForEach(ResetChannelStatistics);
      return 0;
    });
  }

  [[nodiscard]] int GetSpeechAndNoiseSummary(LevelStatistics& stats) override {
    TraceCall("GetSpeechAndNoiseSummary()");
    return WhenInitialized([&] {
      stats = LevelSummary();
      return 0;
    });
  }

  [[nodiscard]] int GetEchoMetricSummary(EchoStatistics& stats) override {
    TraceCall("GetEchoMetricSummary()");
    return WhenInitialized([&] {
      stats = EchoSummary();
      return 0;
    });
  }

  [[nodiscard]] int GetRoundTripTimeSummary(int channel, StatValue& delaysMs) override {
    const CallName call = TraceCall("GetRoundTripTimeSummary()");
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Reports().GetRoundTripTimeSummary(delaysMs); });
  }

  [[nodiscard]] int GetDeadOrAliveSummary(int channel, int& numOfDeadDetections,
                                          int& numOfAliveDetections) override {
    const CallName call = TraceCall("GetDeadOrAliveSummary(channel=%d)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Events().GetDeadOrAliveCounters(numOfDeadDetections, numOfAliveDetections);
    });
  }

  [[nodiscard]] int WriteReportToFile(const char* fileNameUTF8) override {
    const CallName call = TraceCall("WriteReportToFile(fileNameUTF8=%s)", Printable(fileNameUTF8));
    return WhenInitialized([&] {
      if (!fileNameUTF8) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid filename");
      const std::unique_ptr<FileStream> file = FileStream::Create();
      if (file->OpenFile(fileNameUTF8, /*readOnly=*/false, /*loop=*/false, /*text=*/true) != 0) {
        return Refuse(ORV_FILE_ERROR, call, "unable to open the file");
      }
      const std::string text = FormatCallReport(GatherReport());
      if (file->Write(text.data(), static_cast<int32_t>(text.size())) && file->Flush() == 0)
        return 0;
      return Refuse(ORV_FILE_ERROR, call, "unable to write the file");
    });
  }

 private:
  EchoCancellation& Echo() const { return *_shared.Processing().echo_cancellation(); }
  LevelEstimator& Levels() const { return *_shared.Processing().level_estimator(); }

  /// Switching the metrics on is what restarts them. Returns what failed, or null.
  const char* RestartMetrics() const {
    const bool wereOn = Levels().is_enabled();
    if (wereOn != Echo().are_metrics_enabled()) return "level mode and echo mode are not the same";
    _trace.DebugInfo("  current AudioProcessingModule metric currentState %d", wereOn);
    if (Levels().Enable(true) != 0 || Echo().enable_metrics(true) != 0) {
      return "unable to set the AudioProcessingModule metrics state";
    }
    // Both were switched on just above.
    static_cast<void>(Levels().Enable(wereOn));
    static_cast<void>(Echo().enable_metrics(wereOn));
    return nullptr;
  }

  LevelStatistics LevelSummary() const {
    LevelEstimator::Metrics capture;
    LevelEstimator::Metrics reverse;
    if (!Levels().is_enabled() || Levels().GetMetrics(&capture, &reverse) != 0) {
      _trace.Warning("  GetSpeechAndNoiseSummary(), AudioProcessingModule level metrics %s",
                     Levels().is_enabled() ? "error" : "is not enabled");
      _trace.Warning("  unable to retrieve level metrics from the AudioProcessingModule");
      return {kUnavailable, kUnavailable, kUnavailable, kUnavailable};
    }
    return {.speech_rx = Summary("speech_rx", reverse.speech),
            .speech_tx = Summary("speech_tx", capture.speech),
            .noise_rx = Summary("noise_rx", reverse.noise),
            .noise_tx = Summary("noise_tx", capture.noise)};
  }

  EchoStatistics EchoSummary() const {
    EchoCancellation::Metrics metrics;
    if (!Echo().are_metrics_enabled() || Echo().GetMetrics(&metrics) != 0) {
      _trace.Warning("  AudioProcessingModule %s", Echo().are_metrics_enabled()
                                                       ? "GetMetrics() => error"
                                                       : "echo metrics is not enabled");
      _trace.Warning("  unable to retrieve echo metrics from the AudioProcessingModule");
      return {kUnavailable, kUnavailable, kUnavailable, kUnavailable};
    }
    return {.erl = Summary("erl", metrics.echo_return_loss),
            .erle = Summary("erle", metrics.echo_return_loss_enhancement),
            .rerl = Summary("rerl", metrics.residual_echo_return_loss),
            .a_nlp = Summary("a_nlp", metrics.a_nlp)};
  }

  StatValue Summary(const char* name, const AudioProcessing::Statistic& statistic) const {
    _trace.StateInfo("  %s: min=%d, max=%d, avg=%d", name, statistic.minimum, statistic.maximum,
                     statistic.average);
    return {statistic.minimum, statistic.maximum, statistic.average};
  }

  CallReport GatherReport() const {
    CallReport report = {.levels = LevelSummary(), .echo = EchoSummary()};
    _shared.channels.ForEach([&](Channel& channel) {
      CallReport::ChannelFigures& figures = report.channels.emplace_back();
      // What is not measured is traced, and the figures keep their defaults.
      static_cast<void>(channel.Reports().GetRoundTripTimeSummary(figures.roundTripMs));
      static_cast<void>(channel.Events().GetDeadOrAliveCounters(figures.dead, figures.alive));
    });
    return report;
  }
};

}  // namespace

ApiPtr<OrvCallReport> MakeCallReportApi(SharedData& shared) {
  return std::make_unique<OrvCallReportImpl>(shared);
}

}  // namespace kavrel::engine
