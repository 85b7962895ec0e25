#include "platform/cpu_features.h"

#include <cpuid.h>

namespace kavrel {
namespace {

int AskProcessor(CpuFeature feature) {
  constexpr unsigned kFeatureLeaf = 1;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  __get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx);
  switch (feature) {
    case kCpuSse2: return (edx & bit_SSE2) != 0;
    case kCpuSse3: return (ecx & bit_SSE3) != 0;
  }
  return 0;
}

}  // namespace

int (*CpuFeatureSupported)(CpuFeature) = AskProcessor;

}  // namespace kavrel
