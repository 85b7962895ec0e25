// Putting the application's cipher between a channel and the network. See orvane/engine.h for the
// common rules.
#pragma once

#include "orvane/engine.h"
#include "orvane/errors.h"

namespace kavrel {

/// The room in a cipher's output buffer, and the longest packet it is given.
inline constexpr int kMaxCipherPacketBytes = 1500;

/// A packet cipher. Each call turns `bytesIn` bytes of `inData`, a copy that it may overwrite, into
/// `outData` and sets `*bytesOut`. Leaving that outside 1..kMaxCipherPacketBytes drops the packet
/// and records ORV_ENCRYPTION_FAILED or ORV_DECRYPTION_FAILED. A channel's calls never overlap.
class Encryption {
 public:
  virtual void Encrypt(int channel, unsigned char* inData, unsigned char* outData, int bytesIn,
                       int* bytesOut) = 0;
  virtual void Decrypt(int channel, unsigned char* inData, unsigned char* outData, int bytesIn,
                       int* bytesOut) = 0;
  virtual void EncryptRTCP(int channel, unsigned char* inData, unsigned char* outData, int bytesIn,
                           int* bytesOut) = 0;
  virtual void DecryptRTCP(int channel, unsigned char* inData, unsigned char* outData, int bytesIn,
                           int* bytesOut) = 0;

 protected:
  virtual ~Encryption() = default;
};

class OrvEncryption : public OrvInterface {
 public:
  static OrvEncryption* GetInterface(Orvane* engine);

  /// Passes every RTP and RTCP packet of the channel, in both directions, through `encryption`.
  /// Errors: ORV_INVALID_OPERATION (one is registered).
  [[nodiscard]] virtual int RegisterExternalEncryption(int channel, Encryption& encryption) = 0;
  /// Removes it; without one it records ORV_INVALID_OPERATION and still returns 0.
  [[nodiscard]] virtual int DeRegisterExternalEncryption(int channel) = 0;

  /// The engine has no SRTP of its own: these four always fail, even before Init().
  /// Errors: ORV_NOT_SUPPORTED.
  [[nodiscard]] virtual int EnableSRTPSend(int channel, int cipherType, int cipherKeyLength,
                                           int authType, int authKeyLength, int authTagLength,
                                           int securityLevel, const unsigned char* key,
                                           bool useForRTCP = false) = 0;
  [[nodiscard]] virtual int DisableSRTPSend(int channel) = 0;
  [[nodiscard]] virtual int EnableSRTPReceive(int channel, int cipherType, int cipherKeyLength,
                                              int authType, int authKeyLength, int authTagLength,
                                              int securityLevel, const unsigned char* key,
                                              bool useForRTCP = false) = 0;
  [[nodiscard]] virtual int DisableSRTPReceive(int channel) = 0;

 protected:
  ~OrvEncryption() override = default;
};

}  // namespace kavrel
