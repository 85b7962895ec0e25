#include "kernel/libraries.h"

#include <algorithm>
#include <cctype>

#include "kernel/faults.h"
#include "kernel/objects.h"
#include "kernel/process_wide.h"
#include "kernel/text.h"

namespace win32 {
namespace {

constexpr std::string_view kSystemPath = R"(C:\Windows\System32)";
constexpr std::string_view kProgramPath = R"(C:\Orvane)";

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string PathOf(std::string_view directory, std::string_view name) {
  return Lowered(std::string(directory) + '\\' + std::string(name));
}

struct Library : KernelObject {
  explicit Library(Exports functions) : exports(std::move(functions)) {}
  const Exports exports;
};

/// By full path, so that a library asked for by its bare name is never found. Of several under one
/// path the newest counts.
struct Disk {
  std::mutex mutex;
  std::map<std::string, std::vector<Exports>> files = {
      {PathOf(kSystemPath, "advapi32.dll"), {Advapi32Exports()}},
      {PathOf(kSystemPath, "avrt.dll"), {AvrtExports()}},
      {PathOf(kSystemPath, "icmp.dll"), {IcmpExports()}},
      {PathOf(kSystemPath, "kernel32.dll"), {Kernel32Exports()}},
      {PathOf(kSystemPath, "ntdll.dll"), {NtdllExports()}},
  };
};

DWORD CopyPath(std::string_view path, LPWSTR buffer, DWORD size) {
  if (path.size() >= size) return FailWith(ERROR_INSUFFICIENT_BUFFER, 0);
  *std::copy(path.begin(), path.end(), buffer) = 0;
  return static_cast<DWORD>(path.size());
}

}  // namespace

InstalledLibrary::InstalledLibrary(std::string_view name, Exports exports, Directory directory)
    : _path(PathOf(directory == kSystemDirectory ? kSystemPath : kProgramPath, name)) {
  auto& disk = ProcessWide<Disk>();
  const std::lock_guard lock(disk.mutex);
  disk.files[_path].push_back(std::move(exports));
}

InstalledLibrary::~InstalledLibrary() {
  auto& disk = ProcessWide<Disk>();
  const std::lock_guard lock(disk.mutex);
  disk.files[_path].pop_back();
}

}  // namespace win32

using namespace win32;

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return CopyPath(kSystemPath, buffer, size); }

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
  return CopyPath(PathOf(kProgramPath, "program.exe"), buffer, size);
}

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE, DWORD) {
  if (MustFail("LoadLibraryExW")) return nullptr;
  auto& disk = ProcessWide<Disk>();
  const std::lock_guard lock(disk.mutex);
  const auto& versions = disk.files[Lowered(EncodeUtf8(path))];
  if (versions.empty()) return FailWith(ERROR_MOD_NOT_FOUND, nullptr);
  return static_cast<HMODULE>(OpenHandle(std::make_shared<Library>(versions.back())));
}

BOOL FreeLibrary(HMODULE module) { return FindObject<Library>(module) && CloseHandle(module); }

FARPROC GetProcAddress(HMODULE module, const char* name) {
  const auto library = FindObject<Library>(module);
  if (!library || MustFail("GetProcAddress")) return nullptr;
  const auto entry = library->exports.find(name);
  return entry != library->exports.end() ? entry->second : FailWith(ERROR_PROC_NOT_FOUND, nullptr);
}
