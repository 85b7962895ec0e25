#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

class OrvEncryptionImpl final : public Api<OrvEncryption> {
 public:
  explicit OrvEncryptionImpl(SharedData& shared) : Api(shared, "OrvEncryption") {}

  int RegisterExternalEncryption(int channel, Encryption& encryption) override {
    _trace.ApiCall("RegisterExternalEncryption(channel=%d, encryption=%p)", channel,
                   static_cast<void*>(&encryption));
    return WithChannel(channel, "RegisterExternalEncryption", [&](Channel& c) {
      return c.Packets().RegisterExternalEncryption(encryption);
    });
  }

  int DeRegisterExternalEncryption(int channel) override {
    _trace.ApiCall("DeRegisterExternalEncryption(channel=%d)", channel);
    return WithChannel(channel, "DeRegisterExternalEncryption",
                       [&](Channel& c) { return c.Packets().DeRegisterExternalEncryption(); });
  }

  int EnableSRTPSend(int channel, int cipherType, int cipherKeyLength, int authType,
                     int authKeyLength, int authTagLength, int securityLevel,
                     const unsigned char* /*key*/, bool useForRTCP) override {
    return RefuseToEnable("EnableSRTPSend", channel, cipherType, cipherKeyLength, authType,
                          authKeyLength, authTagLength, securityLevel, useForRTCP);
  }

  int EnableSRTPReceive(int channel, int cipherType, int cipherKeyLength, int authType,
                        int authKeyLength, int authTagLength, int securityLevel,
                        const unsigned char* /*key*/, bool useForRTCP) override {
    return RefuseToEnable("EnableSRTPReceive", channel, cipherType, cipherKeyLength, authType,
                          authKeyLength, authTagLength, securityLevel, useForRTCP);
  }

  int DisableSRTPSend(int channel) override { return RefuseToDisable("DisableSRTPSend", channel); }

  int DisableSRTPReceive(int channel) override {
    return RefuseToDisable("DisableSRTPReceive", channel);
  }

 private:
  int RefuseToEnable(const char* call, int channel, int cipherType, int cipherKeyLength,
                     int authType, int authKeyLength, int authTagLength, int securityLevel,
                     bool useForRTCP) const {
    _trace.ApiCall(
        "%s(channel=%i, cipherType=%i, cipherKeyLength=%i, authType=%i, authKeyLength=%i, "
        "authTagLength=%i, level=%i, key=?, useForRTCP=%d)",
        call, channel, cipherType, cipherKeyLength, authType, authKeyLength, authTagLength,
        securityLevel, useForRTCP);
    return Refuse(ORV_NOT_SUPPORTED, call, "SRTP is not supported");
  }

  int RefuseToDisable(const char* call, int channel) const {
    _trace.ApiCall("%s(channel=%i)", call, channel);
    return Refuse(ORV_NOT_SUPPORTED, call, "SRTP is not supported");
  }
};

}  // namespace

ApiPtr<OrvEncryption> MakeEncryptionApi(SharedData& shared) {
  return std::make_unique<OrvEncryptionImpl>(shared);
}

}  // namespace kavrel::engine
