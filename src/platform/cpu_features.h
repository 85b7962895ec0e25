// Which vector instructions the processor has.
#pragma once

#include <cstdint>

namespace kavrel {

enum CpuFeature : int32_t { kCpuSse2 = 0, kCpuSse3 = 1 };

/// 1 if the processor has the feature, else 0. A pointer, so that a test can deny a feature.
extern int (*CpuFeatureSupported)(CpuFeature feature);

}  // namespace kavrel
