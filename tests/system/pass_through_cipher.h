// A cipher that changes nothing, for tests that only look at what passes a channel's cipher, or
// rewrite it there. It sits before the channel's intake, and sees every datagram.
#pragma once

#include <cstring>

#include "support/two_engine_call.h"

namespace kavrel::test {

class PassThroughCipher : public Encryption {
 public:
  void Encrypt(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    Copy(in, out, size, outSize);
  }
  void Decrypt(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    Copy(in, out, size, outSize);
  }
  void EncryptRTCP(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    Copy(in, out, size, outSize);
  }
  void DecryptRTCP(int, unsigned char* in, unsigned char* out, int size, int* outSize) override {
    Copy(in, out, size, outSize);
  }

 protected:
  static void Copy(const unsigned char* in, unsigned char* out, int size, int* outSize) {
    std::memcpy(out, in, size);
    *outSize = size;
  }
};

}  // namespace kavrel::test
