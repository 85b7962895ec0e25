#include "platform/keyboard.h"

#include <windows.h>

namespace kavrel {

int AnyKeyPressed() {
  constexpr int kFirstKey = 0x20;
  constexpr int kLastKey = 0x8F;
  constexpr int kPressedSinceLastRead = 1;

  // Reading a key clears its bit, so every one is read even after a hit.
  int pressed = 0;
  for (int key = kFirstKey; key <= kLastKey; ++key) {
    pressed |= GetAsyncKeyState(key) & kPressedSinceLastRead;
  }
  return pressed;
}

}  // namespace kavrel
