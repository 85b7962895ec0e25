// The engine object: one SharedData and the fourteen interfaces over it.
#include <memory>
#include <new>
#include <tuple>
#include <utility>

#include "engine/api/interfaces.h"
#include "engine/shared_data.h"
#include "platform/system_handle.h"

namespace kavrel {
namespace engine {
namespace {

auto MakeInterfaces(SharedData& shared) {
  return std::tuple{MakeAudioProcessingApi(shared),
                    MakeCallReportApi(shared),
                    MakeCodecApi(shared),
                    MakeDtmfApi(shared),
                    MakeEncryptionApi(shared),
                    MakeExternalMediaApi(shared),
                    MakeFileApi(shared),
                    MakeHardwareApi(shared),
                    MakeTesvaStatsApi(shared),
                    MakeNetworkApi(shared),
                    MakeRtpRtcpApi(shared),
                    MakeVideoSyncApi(shared),
                    MakeVolumeControlApi(shared),
                    MakeBaseApi(shared)};
}

class OrvaneImpl final : public Orvane {
 public:
  explicit OrvaneImpl(std::unique_ptr<SharedData> shared)
      : _shared(std::move(shared)), _interfaces(MakeInterfaces(*_shared)) {}

  // Until the engine's threads have stopped, a callback may still use the interfaces.
  ~OrvaneImpl() override { _shared->Terminate(); }

  template <typename Interface>
  static Interface* Acquire(Orvane* engine) {
    if (!engine) return nullptr;
    auto& api = std::get<ApiPtr<Interface>>(static_cast<OrvaneImpl*>(engine)->_interfaces);
    api->AddReference();
    return api.get();
  }

 private:
  const std::unique_ptr<SharedData> _shared;
  const decltype(MakeInterfaces(*_shared)) _interfaces;
};

}  // namespace
}  // namespace engine

using engine::OrvaneImpl;

Orvane* Orvane::Create() {
  DynamicLibrary testing = DynamicLibrary::FromProgramDirectory("OrvaneTestingDynamic.dll");
  if (Orvane * (*getOrvane)() = nullptr; testing.Find("GetOrvane", getOrvane)) {
    testing.KeepLoaded();
    return getOrvane();
  }
  try {
    auto shared = engine::SharedData::Create();
    return shared ? new OrvaneImpl(std::move(shared)) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

OrvAudioProcessing* OrvAudioProcessing::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvAudioProcessing>(engine);
}

OrvBase* OrvBase::GetInterface(Orvane* engine) { return OrvaneImpl::Acquire<OrvBase>(engine); }

OrvCallReport* OrvCallReport::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvCallReport>(engine);
}

OrvCodec* OrvCodec::GetInterface(Orvane* engine) { return OrvaneImpl::Acquire<OrvCodec>(engine); }

OrvDtmf* OrvDtmf::GetInterface(Orvane* engine) { return OrvaneImpl::Acquire<OrvDtmf>(engine); }

OrvEncryption* OrvEncryption::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvEncryption>(engine);
}

OrvExternalMedia* OrvExternalMedia::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvExternalMedia>(engine);
}

OrvFile* OrvFile::GetInterface(Orvane* engine) { return OrvaneImpl::Acquire<OrvFile>(engine); }

OrvHardware* OrvHardware::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvHardware>(engine);
}

OrvNetwork* OrvNetwork::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvNetwork>(engine);
}

OrvRTP_RTCP* OrvRTP_RTCP::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvRTP_RTCP>(engine);
}

OrvTesvaStats* OrvTesvaStats::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvTesvaStats>(engine);
}

OrvVideoSync* OrvVideoSync::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvVideoSync>(engine);
}

OrvVolumeControl* OrvVolumeControl::GetInterface(Orvane* engine) {
  return OrvaneImpl::Acquire<OrvVolumeControl>(engine);
}

}  // namespace kavrel
