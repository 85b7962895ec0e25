/*
 * Gathers blocks into frames and codes one or two frames into one stream. Encode opens the stream
 * through StartPacket when the first frame is full and closes it through FinishPacket when the
 * last one is, which also restarts the count. The symbols and spectra stay in _frames, from which
 * Recode builds another stream without changing the encoder.
 */
#include "codecs/xuno/bands/lower_band_encoder.h"

#include "codecs/xuno/coding/trained_tables.h"
#include "codecs/xuno/rate_control.h"

namespace kavrel::xuno {

LowerBandEncoder::Result LowerBandEncoder::Encode(const Block& block, int bandwidthIndex) {
  // Fixed at a packet's first block, so a new setting halfway through waits for the next packet.
  if (_collected == 0) _packetSamples = settings.nextPacketSamples;
  // The second frame overwrites the first in _input, which has been coded by then.
  std::ranges::copy(block, _input.begin() + _collected % kFrameSamples);
  _collected += kBlockSamples;
  if (_collected % kFrameSamples != 0) return Result::kNoPacket;

  // With one frame to a packet, both conditions hold at the same block, and the packet is started
  // and finished in one call.
  if (_collected == kFrameSamples) StartPacket(bandwidthIndex);
  if (_collected == _packetSamples) return FinishPacket();

  // A first half that is merely too long leaves less for the second.
  _firstHalfTruncated = EncodeFrame(_frames[0], settings.limitBytes60Ms / 2) == Fit::kTruncated;
  return Result::kNoPacket;
}

void LowerBandEncoder::StartPacket(int bandwidthIndex) {
  // Cleared before _frames is overwritten, so that Recode cannot mix frames of two packets.
  _packetStored = false;
  _firstHalfTruncated = false;
  _header = {_packetSamples, bandwidthIndex};
  _snrDb = TargetSnrDb(settings.rateBps, _packetSamples);
  _stream = {};
  _header.Write(_stream);
}

Fit LowerBandEncoder::EncodeFrame(StoredFrame& frame, int limitBytes) {
  const LowerBandAnalysis::Parameters parameters = _analysis.Analyze(_input, _snrDb);
  // Kept unrounded: retries multiply their factors into these values and quantise afresh, so
  // rounding errors do not build up.
  ParameterValues logGains = LogGainsOf(parameters.filters);
  frame.model = {parameters.pitch, kLowerShapeCode.Quantize(LarsOf(parameters.filters)),
                 kLowerGainCode.Quantize(logGains)};
  // Whitens with the filters rebuilt from the symbols, the same ones that the decoder will derive.
  frame.spectrum = _analysis.Whiten(frame.model.pitch, frame.model.Filters());

  // Must be written before WriteWithinLimit copies the stream, since each retry goes back to that
  // copy.
  frame.model.WritePitchAndShape(_stream);
  return WriteWithinLimit(
      _stream, limitBytes, [&] { return frame.model.WriteGainsAnd(frame.spectrum, _stream); },
      [&](double factor) {
        ScaleLogGains(logGains, factor);
        frame.model.gains = kLowerGainCode.Quantize(logGains);
        ScaleSpectrum(frame.spectrum, factor, 0);
      });
}

LowerBandEncoder::Result LowerBandEncoder::FinishPacket() {
  const int limitBytes = settings.LimitBytes(_packetSamples) - kTerminationReserve;
  const Fit fit = EncodeFrame(_frames[_header.Frames() - 1], limitBytes);
  _collected = 0;
  _packetStored = fit == Fit::kFits && !_firstHalfTruncated;
  // After two frames that are not both kept, the packet length stays as it was.
  if (_header.Frames() == 1 || _packetStored) AdaptPacketLength();

  if (_firstHalfTruncated || fit == Fit::kTruncated) return Result::kNoPacket;
  if (fit == Fit::kTooLong) return Result::kLimitNotMet;
  _stream.Terminate();
  return Result::kPacket;
}

void LowerBandEncoder::AdaptPacketLength() {
  if (!settings.adaptsPacketLength) return;
  settings.nextPacketSamples = PacketSamplesFor(settings.rateBps, _packetSamples);
}

std::optional<XunoBitstream> LowerBandEncoder::Recode(int bandwidthIndex, double scale) const {
  if (!_packetStored || !IsBandwidthIndex(bandwidthIndex)) return std::nullopt;

  XunoBitstream stream;
  LowerBandHeader{_header.packetSamples, bandwidthIndex}.Write(stream);
  // Each frame is a copy, so the stored packet stays unscaled and a later call starts from the
  // same values.
  for (StoredFrame frame : std::span(_frames).first(_header.Frames())) {
    if (scale > 0 && scale < 1) {
      frame.model.gains = RequantizeScaled(kLowerGainCode, frame.model.gains, scale);
      ScaleSpectrum(frame.spectrum, scale, 0);
    }
    frame.model.WritePitchAndShape(stream);
    if (!frame.model.WriteGainsAnd(frame.spectrum, stream)) return std::nullopt;
  }
  stream.Terminate();
  return stream;
}

}  // namespace kavrel::xuno
