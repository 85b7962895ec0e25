/*
 * Resamples to the 8000 Hz that spandsp's DTMF receiver works at, then collects its digits.
 */
#include "system/digit_detector.h"

#include <spandsp.h>

#include <array>

namespace kavrel::test {

std::string DetectDigits(SampleView heard, int rateHz) {
  const Samples narrow = Resampled(heard, rateHz, 8000);
  const Owned<dtmf_rx_state_t, &dtmf_rx_free> detector(dtmf_rx_init(nullptr, nullptr, nullptr));
  dtmf_rx(detector.get(), narrow.data(), static_cast<int>(narrow.size()));
  std::array<char, 64> digits{};
  // The receiver adds a null after the digits, so one element is kept for it.
  dtmf_rx_get(detector.get(), digits.data(), digits.size() - 1);
  return digits.data();
}

}  // namespace kavrel::test
