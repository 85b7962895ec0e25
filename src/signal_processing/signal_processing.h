// The whole fixed-point library (the KavrelSpl_ functions), for code that uses much of it. No
// function keeps state of its own or allocates, so any thread may call any of them at any time.
// The Resampler is in resampler.h and the voice activity detector in vad.h.
#pragma once

#include "signal_processing/arithmetic.h"
#include "signal_processing/complex_fft.h"
#include "signal_processing/correlation.h"
#include "signal_processing/filters.h"
#include "signal_processing/fixed_point.h"
#include "signal_processing/lpc.h"
#include "signal_processing/random.h"
#include "signal_processing/resampling/half_band.h"
#include "signal_processing/vector_operations.h"
#include "signal_processing/vector_search.h"
#include "signal_processing/version.h"
#include "signal_processing/window.h"
