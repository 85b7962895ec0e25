// The Traffic Control API. Its functions exist only as exports of traffic.dll, which is there while
// a test holds a RecordingTrafficControl.
#pragma once

#include <ntddndis.h>
#include <qos.h>

#include <cstdint>

// Holds the records and calls that give a flow its packet marking and select by filter the packets
// that belong to it. Control runs from client to interface to flow to filter, each made from the
// handle of the one before. They are given back in the reverse order.
inline constexpr ULONG CURRENT_TCI_VERSION = 2;
inline constexpr ULONG QOS_OBJECT_DS_CLASS = 4001;
inline constexpr ULONG QOS_OBJECT_TRAFFIC_CLASS = 4002;

struct TCI_CLIENT_FUNC_LIST {
  void (*ClNotifyHandler)(HANDLE, HANDLE, ULONG, HANDLE, ULONG, void*);
};

struct TC_IFC_DESCRIPTOR {
  ULONG Length;  // Up to the next descriptor.
  wchar_t* pInterfaceName;
  struct {
    ULONG MediaType;
    NETWORK_ADDRESS_LIST AddressList;
  } AddressListDesc;
};

struct QOS_DS_CLASS {
  QOS_OBJECT_HDR ObjectHdr;
  ULONG DSField;
};

struct QOS_TRAFFIC_CLASS {
  QOS_OBJECT_HDR ObjectHdr;
  ULONG TrafficClass;
};

// TcObjects is only the start of a run of objects that fills TcObjectsLength bytes. The record
// must therefore be allocated larger than its declared size when more than a header follows.
struct TC_GEN_FLOW {
  FLOWSPEC SendingFlowspec;
  FLOWSPEC ReceivingFlowspec;
  ULONG TcObjectsLength;
  QOS_OBJECT_HDR TcObjects[1];
};

// Addresses and ports are in network byte order.
struct IP_PATTERN {
  ULONG reserved[2];
  ULONG SrcAddr;
  ULONG DstAddr;
  struct {
    struct {
      std::uint16_t s_srcport;
      std::uint16_t s_dstport;
    } S_un_ports;
  } S_un;
  std::uint8_t ProtocolId;
};

// Pattern and Mask both point to PatternSize bytes of the same layout. Only bits set in the mask
// are compared, so a zeroed field there matches any value.
struct TC_GEN_FILTER {
  std::uint16_t AddressType;
  ULONG PatternSize;
  void* Pattern;
  void* Mask;
};

ULONG TcRegisterClient(ULONG version, HANDLE context, TCI_CLIENT_FUNC_LIST* handlers,
                       HANDLE* client);
ULONG TcDeregisterClient(HANDLE client);
// bufferBytes goes in as the room available and comes back as the size needed if that was too
// small, so callers allocate and ask again.
ULONG TcEnumerateInterfaces(HANDLE client, ULONG* bufferBytes, TC_IFC_DESCRIPTOR* buffer);
ULONG TcOpenInterfaceW(wchar_t* name, HANDLE client, HANDLE context, HANDLE* opened);
ULONG TcCloseInterface(HANDLE opened);
ULONG TcAddFlow(HANDLE opened, HANDLE context, ULONG flags, TC_GEN_FLOW* record, HANDLE* flow);
ULONG TcDeleteFlow(HANDLE flow);
ULONG TcAddFilter(HANDLE flow, TC_GEN_FILTER* record, HANDLE* filter);
ULONG TcDeleteFilter(HANDLE filter);
