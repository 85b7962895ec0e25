#include "platform/log/trace_file.h"

namespace kavrel {
namespace {

/// "trace.txt" with counter 2 is "trace_2.txt".
std::string UpdateFileName(std::string name, uint32_t counter) {
  const size_t last = name.find_last_of("./\\");
  const bool hasExtension = last != std::string::npos && name[last] == '.';
  return name.insert(hasExtension ? last : name.size(), "_" + std::to_string(counter));
}

}  // namespace

bool TraceFile::Open(const std::string& name, bool numbered) {
  _file->CloseFile();
  _name = name;
  _counter = numbered ? 1 : 0;
  _lineCount = 0;
  return name.empty() || OpenNumbered();
}

bool TraceFile::OpenNumbered() {
  const std::string name = _counter == 0 ? _name : UpdateFileName(_name, _counter);
  return _file->OpenFile(name.c_str(), /*readOnly=*/false, /*loop=*/false, /*text=*/true) == 0;
}

void TraceFile::RollOverIfFull() {
  if (_lineCount <= kMaxLines) return;
  _lineCount = 0;
  static_cast<void>(_file->Flush());  // The log has nowhere to tell of its own failures.
  if (_counter == 0) {
    static_cast<void>(_file->Rewind());  // The log has nowhere to tell of its own failures.
  } else {
    _file->CloseFile();
    ++_counter;
    static_cast<void>(OpenNumbered());  // The log has nowhere to tell of its own failures.
  }
}

void TraceFile::WriteLine(std::string_view text) {
  // The log has nowhere to tell of its own failures.
  static_cast<void>(_file->Write(text.data(), static_cast<int32_t>(text.size())));
  static_cast<void>(_file->Write("\n", 1));
  ++_lineCount;
}

}  // namespace kavrel
