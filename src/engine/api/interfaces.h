// Makes the implementations of the fourteen interfaces, each of which has a file beside this one.
#pragma once

#include "engine/api/api.h"
#include "orvane/orvane.h"

namespace kavrel::engine {

ApiPtr<OrvAudioProcessing> MakeAudioProcessingApi(SharedData& shared);
ApiPtr<OrvBase> MakeBaseApi(SharedData& shared);
ApiPtr<OrvCallReport> MakeCallReportApi(SharedData& shared);
ApiPtr<OrvCodec> MakeCodecApi(SharedData& shared);
ApiPtr<OrvDtmf> MakeDtmfApi(SharedData& shared);
ApiPtr<OrvEncryption> MakeEncryptionApi(SharedData& shared);
ApiPtr<OrvExternalMedia> MakeExternalMediaApi(SharedData& shared);
ApiPtr<OrvFile> MakeFileApi(SharedData& shared);
ApiPtr<OrvHardware> MakeHardwareApi(SharedData& shared);
ApiPtr<OrvNetwork> MakeNetworkApi(SharedData& shared);
ApiPtr<OrvRTP_RTCP> MakeRtpRtcpApi(SharedData& shared);
ApiPtr<OrvTesvaStats> MakeTesvaStatsApi(SharedData& shared);
ApiPtr<OrvVideoSync> MakeVideoSyncApi(SharedData& shared);
ApiPtr<OrvVolumeControl> MakeVolumeControlApi(SharedData& shared);

}  // namespace kavrel::engine
