// The keypad digits that spandsp's detector hears in what a speaker played.
#pragma once

#include <string>

#include "system/listening.h"

namespace kavrel::test {

/// The digits heard in `heard`, sampled at `rateHz`, in order.
std::string DetectDigits(SampleView heard, int rateHz);

}  // namespace kavrel::test
