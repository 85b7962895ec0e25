// Keyboard activity, for typing detection.
#pragma once

namespace kavrel {

/// 1 if a virtual key from 0x20 to 0x8F was pressed since the previous call, else 0.
int AnyKeyPressed();

}  // namespace kavrel
