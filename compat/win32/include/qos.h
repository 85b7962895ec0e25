// How a flow of packets is described to QoS and to traffic control.
#pragma once

#include <windows.h>

// Describes traffic by its rate, burst, delay and packet size, and gives optional extra objects a
// common header.
inline constexpr ULONG QOS_NOT_SPECIFIED = 0xFFFFFFFF;
inline constexpr ULONG POSITIVE_INFINITY_RATE = 0xFFFFFFFE;

inline constexpr int SERVICETYPE_NOTRAFFIC = 0;
inline constexpr int SERVICETYPE_BESTEFFORT = 1;
inline constexpr int SERVICETYPE_CONTROLLEDLOAD = 2;
inline constexpr int SERVICE_NO_QOS_SIGNALING = 0x40000000;

struct FLOWSPEC {
  bool operator==(const FLOWSPEC&) const = default;

  ULONG TokenRate;
  ULONG TokenBucketSize;
  ULONG PeakBandwidth;
  ULONG Latency;
  ULONG DelayVariation;
  ULONG ServiceType;
  ULONG MaxSduSize;
  ULONG MinimumPolicedSize;
};

// ObjectLength counts the whole object in bytes, header included, so a reader can step over a type
// that it doesn't know.
struct QOS_OBJECT_HDR {
  ULONG ObjectType;
  ULONG ObjectLength;
};
