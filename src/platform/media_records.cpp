#include "platform/media_records.h"

namespace kavrel {

void FragmentationInfo::VerifyAndAllocateFragmentationHeader(uint16_t size) {
  if (size <= fragmentationVectorSize) return;

  const auto grow = [&](auto& entries) {
    entries.resize(fragmentationVectorSize);  // A user may have lowered the count.
    entries.resize(size);
  };
  grow(fragmentationOffset);
  grow(fragmentationLength);
  grow(fragmentationTimeDiff);
  grow(fragmentationPlType);
  fragmentationVectorSize = size;
}

}  // namespace kavrel
