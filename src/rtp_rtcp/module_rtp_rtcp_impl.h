// The RTP/RTCP module: it owns the senders and receivers, and connects them with each other and
// with linked modules. Its operations are spread over the module_*.cpp files by concern.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/critical_section.h"
#include "platform/trace.h"
#include "rtp_rtcp/rate_control/send_rate_manager.h"
#include "rtp_rtcp/rate_control/tmmbr_set_keeper.h"
#include "rtp_rtcp/rtcp/rtcp_receiver.h"
#include "rtp_rtcp/rtcp/rtcp_sender.h"
#include "rtp_rtcp/rtp/rtp_receiver.h"
#include "rtp_rtcp/rtp/rtp_sender.h"
#include "rtp_rtcp/rtp_rtcp.h"

namespace kavrel {

/// Process runs on the process thread, IncomingPacket on the network thread, SendOutgoingData on
/// the encoding thread and the rest on any. The members lock themselves. The module's own locks
/// are taken in this order:
///
///  - The TMMBR lock is held from gathering the requests until their bound is applied.
///  - The general lock guards the links to the default module and to the lip-sync partner. It is
///    held while those are called, so that they cannot go away.
///  - The child lock guards the list of children and is held while they are called.
///  - The settings lock guards a few numbers. Nothing else is locked under it.
///
/// A child's first two locks come before those of its default module, so nothing that a default
/// module calls in a child takes either.
class ModuleRtpRtcpImpl final : public RtpRtcp {
 public:
  // The kind, audio or video, is fixed here for the module's life. A new module has no links and
  // no children, and dead-or-alive sampling is off.
  ModuleRtpRtcpImpl(int32_t id, bool audio);
  // Unlinks the children, the default module and the lip-sync partner before the members go. The
  // locks are members too, so no other thread may still be inside a call or start one.
  ~ModuleRtpRtcpImpl() override;

  // module_rtp_rtcp_impl.cpp
  [[nodiscard]] int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                uint32_t& position) const override;
  // The senders and receivers were each given the id at construction, so the new one has to reach
  // them as well as the tracer.
  int32_t ChangeUniqueId(int32_t id) override;
  // The result is signed: zero or less means that Process is due, and a late pass shows as a
  // negative number rather than a huge one.
  int32_t TimeUntilNextProcess() override;
  [[nodiscard]] int32_t Process() override;
  // Both limits are in milliseconds. The receivers check them from Process, so a timeout shows at
  // the first pass after it has run out, not at the exact moment.
  [[nodiscard]] int32_t SetPacketTimeout(uint32_t rtpTimeoutMs, uint32_t rtcpTimeoutMs) override;
  // A period of zero is refused even when enable is false, and the earlier setting then stays in
  // force.
  [[nodiscard]] int32_t SetPeriodicDeadOrAliveStatus(bool enable,
                                                     uint8_t sampleTimeSeconds) override;
  [[nodiscard]] int32_t PeriodicDeadOrAliveStatus(bool& enable,
                                                  uint8_t& sampleTimeSeconds) override;

  // module_links.cpp
  [[nodiscard]] int32_t RegisterDefaultModule(RtpRtcp* module) override;
  // The destructor calls this on each child and on the module itself without first asking whether
  // a link exists, and it drops the result. The method must therefore cope with having no default
  // module.
  [[nodiscard]] int32_t DeRegisterDefaultModule() override;
  bool DefaultModuleRegistered() override;
  uint32_t NumberChildModules() override;
  [[nodiscard]] int32_t RegisterChildModule(RtpRtcp* module) override;
  [[nodiscard]] int32_t DeRegisterChildModule(RtpRtcp* module) override;
  [[nodiscard]] int32_t RegisterSyncModule(RtpRtcp* audioModule) override;
  // The destructor of a video module calls this, while that of an audio module calls
  // DeRegisterVideoModule, so each kind ends the pair from its own side.
  [[nodiscard]] int32_t DeRegisterSyncModule() override;
  [[nodiscard]] int32_t RegisterVideoModule(RtpRtcp* videoModule) override;
  [[nodiscard]] int32_t DeRegisterVideoModule() override;
  // Takes the same four values that RemoteNTP gives out: the NTP time stated in a sender report,
  // and the time at which that report arrived.
  [[nodiscard]] int32_t SetRemoteSyncNTP(uint32_t ntpSeconds, uint32_t ntpFraction,
                                         uint32_t arrivalSeconds,
                                         uint32_t arrivalFraction) override;
  void UpdateLipSync() override;

  // module_receive.cpp
  [[nodiscard]] int32_t InitReceiver() override;
  [[nodiscard]] int32_t RegisterIncomingDataCallback(RtpPayloadReceiver* callback) override;
  [[nodiscard]] int32_t RegisterIncomingRTPCallback(RtpReceiverObserver* callback) override;
  [[nodiscard]] int32_t IncomingPacket(const uint8_t* packet, uint16_t length) override;
  [[nodiscard]] int32_t IncomingRTCPPacket(const uint8_t* packet, uint16_t length) override;
  [[nodiscard]] int32_t RegisterReceivePayload(const char* payloadName, int8_t payloadType,
                                               uint32_t frequency, uint8_t channels,
                                               uint32_t rate) override;
  [[nodiscard]] int32_t DeRegisterReceivePayload(int8_t payloadType) override;
  [[nodiscard]] int32_t ReceivePayloadType(const char* payloadName, uint32_t frequency,
                                           uint8_t channels, int8_t* payloadType,
                                           uint32_t rate) override;
  [[nodiscard]] int32_t ReceivePayload(int8_t payloadType, char* payloadName, uint32_t* frequency,
                                       uint8_t* channels, uint32_t* rate) override;
  [[nodiscard]] int32_t RemotePayload(char* payloadName, int8_t* payloadType, uint32_t* frequency,
                                      uint8_t* channels) override;
  void SetRemoteSSRC(uint32_t ssrc) override;
  uint32_t RemoteTimestamp() const override;
  uint16_t RemoteSequenceNumber() const override;
  [[nodiscard]] int32_t EstimatedRemoteTimeStamp(uint32_t& timestamp) const override;
  uint32_t RemoteSSRC() const override;
  uint32_t ForeignPacketsDropped() const override;
  // There is no length parameter. The count field of an RTP header has four bits, so a packet
  // names at most 15 contributing sources.
  int32_t RemoteCSRCs(uint32_t* csrcs) const override;
  [[nodiscard]] int32_t SSRCFilter(uint32_t& allowedSSRC) const override;
  [[nodiscard]] int32_t SetSSRCFilter(bool enable, uint32_t allowedSSRC) override;
  uint32_t BitrateReceivedNow() const override;
  [[nodiscard]] int32_t ResetStatisticsRTP() override;
  // RTCP counts fractionLost in 256ths, so 64 stands for a quarter of the packets. An extended
  // sequence number keeps the wraps above the low 16 bits: 65541, or 0x10005, is number 5 after
  // one wrap.
  [[nodiscard]] int32_t StatisticsRTP(uint8_t* fractionLost, uint32_t* cumulativeLost,
                                      uint32_t* extendedMax, uint32_t* jitter,
                                      uint32_t* maxJitter) override;
  [[nodiscard]] int32_t ReportBlockStatistics(uint8_t* fractionLost, uint32_t* cumulativeLost,
                                              uint32_t* extendedMax, uint32_t* jitter) override;
  [[nodiscard]] int32_t ResetReceiveDataCountersRTP() override;
  [[nodiscard]] int32_t DataCountersRTP(uint32_t* bytesSent, uint32_t* packetsSent,
                                        uint32_t* bytesReceived,
                                        uint32_t* packetsReceived) const override;

  // module_send.cpp
  [[nodiscard]] int32_t InitSender() override;
  [[nodiscard]] int32_t RegisterSendTransport(Transport* transport) override;
  [[nodiscard]] int32_t RegisterSendPayload(const char* payloadName, int8_t payloadType,
                                            uint32_t frequency, uint8_t channels,
                                            uint32_t rate) override;
  [[nodiscard]] int32_t DeRegisterSendPayload(int8_t payloadType) override;
  int8_t SendPayloadType() const override;
  [[nodiscard]] int32_t SetSendingStatus(bool sending) override;
  bool Sending() const override;
  [[nodiscard]] int32_t SetSendingMediaStatus(bool sending) override;
  bool SendingMedia() const override;
  [[nodiscard]] int32_t SendOutgoingData(FrameType frameType, int8_t payloadType,
                                         uint32_t timeStamp, const uint8_t* payloadData,
                                         uint32_t payloadSize,
                                         const FragmentationInfo* fragmentation,
                                         const RTPVideoCodecHeader* videoHeader) override;
  [[nodiscard]] int32_t SetMaxTransferUnit(uint16_t mtu) override;
  [[nodiscard]] int32_t SetTransportOverhead(bool tcp, bool ipv6,
                                             uint8_t authenticationOverhead) override;
  uint16_t MaxPayloadLength() const override;
  uint16_t MaxDataPayloadLength() const override;
  [[nodiscard]] int32_t SetRTPKeepaliveStatus(bool enable, int8_t unknownPayloadType,
                                              uint16_t deltaTransmitTimeMs) override;
  [[nodiscard]] int32_t RTPKeepaliveStatus(bool* enable, int8_t* unknownPayloadType,
                                           uint16_t* deltaTransmitTimeMs) const override;
  bool RTPKeepalive() const override;
  uint32_t StartTimestamp() const override;
  [[nodiscard]] int32_t SetStartTimestamp(uint32_t timestamp) override;
  uint16_t SequenceNumber() const override;
  [[nodiscard]] int32_t SetSequenceNumber(uint16_t sequenceNumber) override;
  uint32_t SSRC() const override;
  [[nodiscard]] int32_t SetSSRC(uint32_t ssrc) override;
  int32_t CSRCs(uint32_t* csrcs) const override;
  [[nodiscard]] int32_t SetCSRCs(const uint32_t* csrcs, uint8_t count) override;
  [[nodiscard]] int32_t SetCSRCStatus(bool include) override;
  uint32_t BitrateSent() const override;
  uint32_t PacketCountSent() const override;
  uint32_t ByteCountSent() const override;
  [[nodiscard]] int32_t ResetSendDataCountersRTP() override;

  // module_rtcp.cpp
  [[nodiscard]] int32_t RegisterIncomingRTCPCallback(RtcpReceiverObserver* callback) override;
  RTCPMethod RTCP() const override;
  [[nodiscard]] int32_t SetRTCPStatus(RTCPMethod method) override;
  // The flags form a bit mask, so one call can ask for several kinds of packet.
  [[nodiscard]] int32_t SendRTCP(uint32_t rtcpPacketTypeFlags) override;
  // A failed answer is dropped, and the periodic reports go on regardless.
  void OnReceivedSendReportRequest() override;
  uint32_t SendTimeOfSendReport(uint32_t compactNTP) override;
  [[nodiscard]] int32_t SetCNAME(const char* cname) override;
  [[nodiscard]] int32_t CNAME(char* cname) override;
  [[nodiscard]] int32_t AddMixedCNAME(uint32_t ssrc, const char* cname) override;
  [[nodiscard]] int32_t RemoveMixedCNAME(uint32_t ssrc) override;
  [[nodiscard]] int32_t AddRTCPReportBlock(uint32_t ssrc, const RTCPReportBlock* block) override;
  [[nodiscard]] int32_t RemoveRTCPReportBlock(uint32_t ssrc) override;
  [[nodiscard]] int32_t SetRTCPApplicationSpecificData(uint8_t subType, uint32_t name,
                                                       const uint8_t* data,
                                                       uint16_t length) override;
  [[nodiscard]] int32_t SetRTCPVoIPMetrics(const RTCPVoIPMetric* metric) override;
  [[nodiscard]] int32_t RemoteCNAME(uint32_t remoteSSRC, char* cname) const override;
  // The result is 0 in every case, so it does not tell whether a sender report has arrived yet.
  [[nodiscard]] int32_t RemoteNTP(uint32_t* ntpSeconds, uint32_t* ntpFraction,
                                  uint32_t* arrivalSeconds,
                                  uint32_t* arrivalFraction) const override;
  // These are references, so all three must be supplied. remoteSR has 32 bits, the size of the
  // field in which an RTCP report block names the last sender report.
  [[nodiscard]] int32_t LastReceivedNTP(uint32_t& arrivalSeconds, uint32_t& arrivalFraction,
                                        uint32_t& remoteSR) override;
  [[nodiscard]] int32_t RTT(uint32_t remoteSSRC, uint16_t* rtt, uint16_t* avgRTT, uint16_t* minRTT,
                            uint16_t* maxRTT) const override;
  // Answers for the SSRC given, whereas RemoteRoundTrip uses that of the stream being received.
  uint16_t MinRoundTripMs(uint32_t remoteSSRC) const override;
  [[nodiscard]] int32_t ResetRTT(uint32_t remoteSSRC) override;
  [[nodiscard]] int32_t RemoteRTCPStat(uint32_t remoteSSRC, RTCPReportBlock* block) override;
  [[nodiscard]] int32_t RemoteRTCPStat(RTCPSenderInfo* senderInfo) override;

  // module_feedback.cpp
  NACKMethod NACK() const override;
  [[nodiscard]] int32_t SetNACKStatus(NACKMethod method) override;
  [[nodiscard]] int32_t SendNACK(const uint16_t* nackList, uint16_t size) override;
  [[nodiscard]] int32_t SetStorePacketsStatus(bool enable, uint16_t numberToStore) override;
  void OnReceivedNACK(uint16_t nackSequenceNumbersLength,
                      const uint16_t* nackSequenceNumbers) override;
  [[nodiscard]] int32_t SetKeyFrameRequestMethod(KeyFrameRequestMethod method) override;
  [[nodiscard]] int32_t RequestKeyFrame(FrameType frameType) override;
  void OnRequestIntraFrame(FrameType frameType) override;
  [[nodiscard]] int32_t SendRTCPReferencePictureSelection(uint64_t pictureID) override;
  [[nodiscard]] int32_t SendRTCPSliceLossIndication(uint8_t pictureID) override;
  void OnReceivedIntraFrameRequest(uint8_t message) override;
  void OnReceivedSliceLossIndication(uint8_t pictureID) override;
  void OnReceivedReferencePictureSelectionIndication(uint64_t pictureID) override;

  // module_rate_control.cpp
  bool TMMBR() const override;
  [[nodiscard]] int32_t SetTMMBRStatus(bool enable) override;
  [[nodiscard]] int32_t RequestTMMBRBitrate(uint16_t bitrateKbit) override;
  RateControlRegion OnOverUseStateUpdate(const RateControlInput& input) override;
  [[nodiscard]] int32_t BoundingSet(bool& tmmbrOwner, TMMBRTupleSet& boundingSet) override;
  // The start is in bits per second but the limits are in kbit: a start of 300 kbit goes in as
  // 300000, beside limits such as 100 and 500.
  [[nodiscard]] int32_t SetSendBitrate(uint32_t startBitrateBps, uint16_t minBitrateKbit,
                                       uint16_t maxBitrateKbit) override;
  void OnPacketLossStatisticsUpdate(uint8_t fractionLost, uint16_t roundTripTime,
                                    uint32_t lastReceivedExtendedHighSeqNum,
                                    uint32_t jitter) override;
  void OnReceivedTMMBR() override;
  [[nodiscard]] int32_t TMMBRReceived(uint32_t size, uint32_t accNumCandidates,
                                      TMMBRTupleSet* candidateSet) override;
  [[nodiscard]] int32_t SetTMMBN(const TMMBRTupleSet* boundingSet,
                                 uint32_t maxBitrateKbit) override;
  // Process calls this when its sweep of the receive information returns true, as the bound may
  // then rest on requests that no longer count.
  [[nodiscard]] int32_t UpdateTMMBR() override;
  void OnTMMBRBoundsUpdate(uint16_t minBitrateKbit, uint16_t maxBitrateKbit) override;

  // module_media.cpp
  [[nodiscard]] int32_t RegisterAudioCallback(TelephoneEventReceiver* callback) override;
  [[nodiscard]] int32_t SetAudioPacketSize(uint16_t packetSizeSamples) override;
  int32_t CurrentSendFrequencyHz() const override;
  [[nodiscard]] int32_t SetTelephoneEventStatus(bool enable, bool forwardToDecoder,
                                                bool detectEndOfTone) override;
  bool TelephoneEvent() const override;
  bool TelephoneEventForwardToDecoder() const override;
  bool SendTelephoneEventActive(int8_t& telephoneEvent) const override;
  [[nodiscard]] int32_t SendTelephoneEventOutband(uint8_t key, uint16_t timeMs,
                                                  uint8_t level) override;
  [[nodiscard]] int32_t SetSendREDPayloadType(int8_t payloadType) override;
  [[nodiscard]] int32_t SendREDPayloadType(int8_t& payloadType) const override;
  [[nodiscard]] int32_t SetRTPAudioLevelIndicationStatus(bool enable, uint8_t id) override;
  [[nodiscard]] int32_t GetRTPAudioLevelIndicationStatus(bool& enable, uint8_t& id) const override;
  [[nodiscard]] int32_t SetAudioLevel(uint8_t levelDbov) override;
  [[nodiscard]] int32_t RegisterIncomingVideoCallback(RtpVideoObserver* callback) override;
  [[nodiscard]] int32_t SetCameraDelay(int32_t delayMs) override;
  [[nodiscard]] int32_t SetGenericFECStatus(bool enable, uint8_t payloadTypeRED,
                                            uint8_t payloadTypeFEC) override;
  [[nodiscard]] int32_t GenericFECStatus(bool& enable, uint8_t& payloadTypeRED,
                                         uint8_t& payloadTypeFEC) override;
  [[nodiscard]] int32_t SetFECCodeRate(uint8_t keyFrameCodeRate,
                                       uint8_t deltaFrameCodeRate) override;
  [[nodiscard]] int32_t SetFECUepProtection(bool keyUseUepProtection,
                                            bool deltaUseUepProtection) override;
  [[nodiscard]] int32_t SetH263InverseLogic(bool enable) override;
  RtpVideoType ReceivedVideoCodecType() const override;
  RtpVideoType SendVideoCodecType() const override;

  /// Stores a TMMBR request with its measured overhead.
  [[nodiscard]] int32_t RequestTMMBR(uint32_t estimatedKbit, uint32_t packetOverhead);

 private:
  // A new setting replaces all three values in one step under the settings lock, so sampling
  // cannot pair a new period with an old start.
  struct DeadOrAlive {
    bool active = false;
    // Once set, this is a multiple of 1000 from 1000 to 255000. It is zero only before that, while
    // active is false, so sampling never runs with an empty period.
    uint32_t periodMs = 0;
    // Starts as the time of the setting and then moves by whole periods. With 20000 here and a
    // period of 5000, a pass at 25007 samples and stores 25000, so the next sample falls due after
    // 30000.
    uint32_t lastSampleMs = 0;
  };

  struct LastNack {
    uint32_t timeMs = 0;
    // RTP sequence numbers go from 65535 back to 0, so a plain less-than does not tell which of
    // two is newer.
    uint16_t sequenceNumber = 0;
  };

  /// Every RtpRtcp is one of these.
  static ModuleRtpRtcpImpl* Impl(RtpRtcp* module) {
    // The cast is not checked at run time, so another implementation of the interface must not be
    // passed in. Null stays null.
    return static_cast<ModuleRtpRtcpImpl*>(module);
  }

  /// A pointer as trace lines show it.
  static unsigned Address(const void* pointer) {
    // The trace format %x takes an unsigned int, so a 64-bit address loses its upper half:
    // 0x7f12a0b0c0d0 shows as 0xa0b0c0d0. Two objects can thus show the same value, and the number
    // must not be turned back into a pointer.
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
  }

  /// Calls `action` on each child. Returns whether there was any.
  template <typename Action>
  bool ForEachChild(Action action) const {
    // Held during every action, so no child can be removed while it is being called. The action
    // must not change the list, which would break the loop, nor take a child's general or TMMBR
    // lock, which would reverse the lock order.
    ScopedLock lock(*_childLock);
    for (ModuleRtpRtcpImpl* child : _childModules) action(*child);
    // Evaluated while the lock is still held, so the answer matches the list that was just walked.
    return !_childModules.empty();
  }

  /// Calls `action` on each child or, without children, on this module. Returns the last result.
  template <typename Action>
  [[nodiscard]] int32_t ApplyToChildrenOrSelf(Action action) {
    // This value never reaches the caller: with children the first action replaces it, and without
    // them it is ignored. Later children replace it again, so results of 0, 5 and 7 give 7.
    int32_t result = -1;
    const bool hasChildren =
        ForEachChild([&](ModuleRtpRtcpImpl& child) { result = action(child); });
    // The child lock has been released by now, so an action on this module may use the child list
    // itself.
    return hasChildren ? result : action(*this);
  }

  /// Calls `action` on the default module. Returns whether there is one.
  template <typename Action>
  bool ForwardToDefault(Action action) {
    // Stays locked until the action returns, so unlinking on another thread waits and the default
    // module cannot go away in the middle of the call. The action may take the default module's
    // locks, as a child's come first.
    ScopedLock lock(*_generalLock);
    if (_defaultModule) action(*_defaultModule);
    // Read under the same lock, so the answer agrees with whether the action ran.
    return _defaultModule != nullptr;
  }

  /// The checks that every datagram passes: its length and its version.
  [[nodiscard]] bool CheckDatagram(std::span<const uint8_t> datagram) const;
  [[nodiscard]] int32_t HandleRtcp(std::span<const uint8_t> datagram);
  bool HasChildren() const;
  // Reports at most once in a call. After a stall of several periods, each further call makes up
  // one of them until the schedule is reached again.
  void SampleDeadOrAlive();
  void SendReportIfDue(bool beforeKeyFrame);
  // Takes a single flag, where SendRTCP accepts a mask.
  [[nodiscard]] int32_t SendWithRoundTrip(RtcpPacketFlag flag);
  RoundTripTimes RemoteRoundTrip() const;
  // The constructor calls this before any link can exist, so it has to work without a default
  // module or partner.
  void AnnounceSSRC(uint32_t ssrc);
  bool AdmitNack(uint16_t lastSequenceNumber);
  // The TMMBR lock must stay held from here until the bound is applied, so it cannot be taken and
  // released inside this step alone.
  void GatherTmmbrCandidates();
  void FollowChildBitrates(const SendRate& conditions);
  // These bounds are in bits per second, while OnTMMBRBoundsUpdate takes kbit. Passing values from
  // one to the other needs a factor of 1000.
  void ReportNetworkChange(uint32_t minBitrateBps, uint32_t maxBitrateBps,
                           const SendRate& conditions);

  // Declared first, so it is built before the senders and receivers and destroyed after them.
  Tracer _trace;
  // Constant from construction on, so any thread may read it without a lock.
  const bool _audio;
  RTPSender _rtpSender;
  // Receives a reference to this module before the later members exist. Its constructor may keep
  // that reference but must not call through it, and the same holds for the RTCP receiver and
  // sender.
  RTPReceiver _rtpReceiver;
  RTCPReceiver _rtcpReceiver;
  RTCPSender _rtcpSender;
  SendRateManager _sendRate;

  // Process writes this while other threads may ask for the time left, hence the atomic. A 32-bit
  // millisecond count wraps after about 49.7 days, so compare differences and not raw values.
  std::atomic<uint32_t> _lastProcessTime;
  // This and the atomics below are each read and written alone, without a lock. Two of them cannot
  // be changed together as one step.
  std::atomic<bool> _collisionDetected = false;
  // Starts with the overhead of UDP over IPv4, so there is a usable figure before any transport is
  // described.
  std::atomic<uint16_t> _packetOverhead = kUdpIpv4OverheadBytes;
  std::atomic<NACKMethod> _nackMethod = NACKMethod::kOff;
  std::atomic<KeyFrameRequestMethod> _keyFrameMethod = KeyFrameRequestMethod::kFirOverRtp;

  // The pointer is set once and never changes. Being reached through a pointer, the lock can also
  // be taken in const methods.
  const std::unique_ptr<CriticalSection> _generalLock = CriticalSection::Create();
  // Null when there is no link, and not owned. Read or change it only under the general lock, and
  // keep that lock while using the module it points to.
  ModuleRtpRtcpImpl* _defaultModule = nullptr;
  ModuleRtpRtcpImpl* _syncModule = nullptr;   ///< Of a video module: its audio module.
  ModuleRtpRtcpImpl* _videoModule = nullptr;  ///< Of an audio module: its video module.
  ReceivedSenderReport _remoteSyncNtp;        ///< The audio module's last sender report.

  // Comes before the child lock, so requests can be gathered from children while it is held.
  const std::unique_ptr<CriticalSection> _tmmbrLock = CriticalSection::Create();
  // Its contents must not change between gathering and applying, which is why one lock spans both.
  TMMBRSetKeeper _tmmbrKeeper;

  const std::unique_ptr<CriticalSection> _childLock = CriticalSection::Create();
  // Holds plain pointers and owns none of the children. The destructor unlinks them but does not
  // delete them.
  std::vector<ModuleRtpRtcpImpl*> _childModules;

  // The innermost lock: copy out what is needed and release it before calling a member or another
  // module, as SampleDeadOrAlive does.
  const std::unique_ptr<CriticalSection> _settingsLock = CriticalSection::Create();
  // Inactive by default, so Process samples nothing until SetPeriodicDeadOrAliveStatus has enabled
  // it.
  DeadOrAlive _deadOrAlive;
  LastNack _lastNack;
  uint32_t _lastChildBitrateUpdate = 0;
};

}  // namespace kavrel
