// The one device property that the engine reads.
#pragma once

#include <objbase.h>

inline constexpr PROPERTYKEY PKEY_Device_FriendlyName = PROPERTYKEY::kFriendlyName;
