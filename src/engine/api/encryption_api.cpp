#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

class OrvEncryptionImpl final : public Api<OrvEncryption> {
 public:
  explicit OrvEncryptionImpl(SharedData& shared)
      : Api(shared, {"OrvEncryption", "OrvEncryptionImpl::OrvEncryptionImpl() - ctor",
                     "OrvEncryptionImpl::~OrvEncryptionImpl() - dtor"}) {}

  [[nodiscard]] int RegisterExternalEncryption(int channel, Encryption& encryption) override {
    const CallName call = TraceCall("RegisterExternalEncryption(channel=%d, encryption=%p)",
                                    channel, static_cast<void*>(&encryption));
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Packets().RegisterExternalEncryption(encryption);
    });
  }

  [[nodiscard]] int DeRegisterExternalEncryption(int channel) override {
    const CallName call = TraceCall("DeRegisterExternalEncryption(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Packets().DeRegisterExternalEncryption(); });
  }

  [[nodiscard]] int EnableSRTPSend(int channel, int cipherType, int cipherKeyLength, int authType,
                                   int authKeyLength, int authTagLength, int securityLevel,
                                   const unsigned char* /*key*/, bool useForRTCP) override {
    return RefuseToEnable(/*send=*/true, channel, cipherType, cipherKeyLength, authType,
                          authKeyLength, authTagLength, securityLevel, useForRTCP);
  }

  [[nodiscard]] int EnableSRTPReceive(int channel, int cipherType, int cipherKeyLength,
                                      int authType, int authKeyLength, int authTagLength,
                                      int securityLevel, const unsigned char* /*key*/,
                                      bool useForRTCP) override {
    return RefuseToEnable(/*send=*/false, channel, cipherType, cipherKeyLength, authType,
                          authKeyLength, authTagLength, securityLevel, useForRTCP);
  }

  [[nodiscard]] int DisableSRTPSend(int channel) override {
    return NoSrtp(TraceCall("DisableSRTPSend(channel=%i)", channel));
  }

  [[nodiscard]] int DisableSRTPReceive(int channel) override {
    return NoSrtp(TraceCall("DisableSRTPReceive(channel=%i)", channel));
  }

 private:
  int RefuseToEnable(bool send, int channel, int cipherType, int cipherKeyLength, int authType,
                     int authKeyLength, int authTagLength, int securityLevel,
                     bool useForRTCP) const {
    return NoSrtp(TraceCall(send ? "EnableSRTPSend(channel=%i, cipherType=%i, cipherKeyLength=%i, "
                                   "authType=%i, authKeyLength=%i, authTagLength=%i, level=%i, "
                                   "key=?, useForRTCP=%d)"
                                 : "EnableSRTPReceive(channel=%i, cipherType=%i, "
                                   "cipherKeyLength=%i, authType=%i, authKeyLength=%i, "
                                   "authTagLength=%i, level=%i, key=?, useForRTCP=%d)",
                            channel, cipherType, cipherKeyLength, authType, authKeyLength,
                            authTagLength, securityLevel, useForRTCP));
  }

  int NoSrtp(const CallName& call) const {
    return Refuse(ORV_NOT_SUPPORTED, call, "SRTP is not supported");
  }
};

}  // namespace

ApiPtr<OrvEncryption> MakeEncryptionApi(SharedData& shared) {
  return std::make_unique<OrvEncryptionImpl>(shared);
}

}  // namespace kavrel::engine
