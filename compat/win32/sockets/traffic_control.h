// What Winsock needs of the RecordingTrafficControl.
#pragma once

#include <winsock2.h>

namespace win32 {

bool QosProviderInstalled();

/// Returns 0, or WSAEINVAL if the provider-specific data is not a destination object.
int RecordQosRequest(uint16_t localPort, const QOS& qos);

}  // namespace win32
