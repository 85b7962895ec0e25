// The library's version.
#pragma once

#include <string_view>

namespace kavrel {

/// Writes "1.2.0" as CopyTextPadded does. Returns 0.
int KavrelSpl_Version(char* buffer, int length);

/// Fills `length` characters with the text and then zeros. A buffer no longer than the text gets no
/// terminator.
void CopyTextPadded(std::string_view text, char* buffer, int length);

}  // namespace kavrel
