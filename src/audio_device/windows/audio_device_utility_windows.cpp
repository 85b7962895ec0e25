#include "audio_device/windows/audio_device_utility_windows.h"

#include <array>

#include "audio_device/windows/device_text.h"
#include "platform/system_handle.h"

namespace kavrel {
namespace {

constexpr size_t kMaxTextSize = 256;

const wchar_t* Windows2000Edition(const OSVERSIONINFOEXW& version) {
  if (version.wProductType == VER_NT_WORKSTATION) return L"Professional";
  if ((version.wSuiteMask & VER_SUITE_DATACENTER) != 0) return L"Datacenter Server";
  return (version.wSuiteMask & VER_SUITE_ENTERPRISE) != 0 ? L"Advanced Server" : L"Server";
}

std::wstring ProductName(const OSVERSIONINFOEXW& version) {
  const auto is = [&](DWORD major, DWORD minor) {
    return version.dwMajorVersion == major && version.dwMinorVersion == minor;
  };
  const bool workstation = version.wProductType == VER_NT_WORKSTATION;
  if (is(6, 0)) return workstation ? L"Windows Vista " : L"Windows Server 2008 ";
  if (is(6, 1)) return workstation ? L"Windows 7 " : L"Windows Server 2008 R2 ";
  if (is(5, 2)) return L"Windows Server 2003";
  if (is(5, 1)) {
    return (version.wSuiteMask & VER_SUITE_PERSONAL) != 0 ? L"Windows XP Home Edition"
                                                          : L"Windows XP Professional";
  }
  if (is(5, 0)) return std::wstring(L"Windows 2000 ") + Windows2000Edition(version);
  return L"";
}

const wchar_t* WordSize(WORD processorArchitecture) {
  switch (processorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return L", 32-bit";
    case PROCESSOR_ARCHITECTURE_IA64:
    case PROCESSOR_ARCHITECTURE_AMD64: return L", 64-bit";
    default: return L"";
  }
}

// A 32-bit process sees the real processor only through the native call, which old systems lack.
WORD NativeProcessorArchitecture() {
  SYSTEM_INFO system{};
  const auto kernel = DynamicLibrary::FromSystemDirectory("kernel32.dll");
  if (void(WINAPI * getNative)(SYSTEM_INFO*) = nullptr;
      kernel.Find("GetNativeSystemInfo", getNative)) {
    getNative(&system);
  } else {
    GetSystemInfo(&system);
  }
  return system.wProcessorArchitecture;
}

}  // namespace

std::wstring BuildOSInfoText(const OSVERSIONINFOEXW& version, WORD processorArchitecture) {
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion <= 4) return L"";
  std::wstring text = L"Microsoft " + ProductName(version);
  if (const std::wstring_view servicePack = FieldText(version.szCSDVersion); !servicePack.empty()) {
    text.append(L" ").append(servicePack);
  }
  text += L" (build " + std::to_wstring(version.dwBuildNumber) + L")";
  if (version.dwMajorVersion >= 6) {
    text += WordSize(processorArchitecture);
  }
  return text;
}

std::string AudioDeviceUtilityWindows::DescribeSystem() const {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return "";
  std::array<char, kMaxTextSize> text;
  return CopyAsUtf8(BuildOSInfoText(version, NativeProcessorArchitecture()), text)
             ? text.data()
             : "Could not get OS info";
}

}  // namespace kavrel
