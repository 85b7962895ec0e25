#include "signal_processing/version.h"

#include <algorithm>

namespace kavrel {

int KavrelSpl_Version(char* buffer, int length) {
  CopyTextPadded("1.2.0", buffer, length);
  return 0;
}

void CopyTextPadded(std::string_view text, char* buffer, int length) {
  if (length <= 0) return;
  std::fill_n(buffer, length, '\0');
  text.copy(buffer, static_cast<size_t>(length));
}

}  // namespace kavrel
