#include "audio_device/windows/wave_port.h"

#include <array>

#include "audio_device/windows/device_text.h"

namespace kavrel {
namespace {

template <typename Caps>
WaveCapabilities CommonCapabilities(const Caps& caps) {
  return {.manufacturerId = caps.wMid,
          .productId = caps.wPid,
          .driverVersion = caps.vDriverVersion,
          .productName = std::wstring(FieldText(caps.szPname)),
          .formats = caps.dwFormats,
          .channels = caps.wChannels};
}

}  // namespace

bool WavePort::Check(MMRESULT result, TraceLevel level, const char* call) const {
  if (result == MMSYSERR_NOERROR) return true;
  _trace.Add(level, "%s%s failed (err=%u)", Prefix(), call, result);
  std::array<WCHAR, MAXERRORLENGTH> text{};
  (IsOutput() ? waveOutGetErrorTextW : waveInGetErrorTextW)(result, text.data(), text.size());
  _trace.DebugInfo("Error details: %s", FieldAsUtf8(text).c_str());
  return false;
}

bool WavePort::Check(MMRESULT result, TraceLevel level, const char* call, size_t index) const {
  if (result == MMSYSERR_NOERROR) return true;
  return Check(result, level, (std::string(call) + "(" + std::to_string(index) + ")").c_str());
}

uint32_t WavePort::DeviceCount() const {
  return IsOutput() ? waveOutGetNumDevs() : waveInGetNumDevs();
}

MMRESULT WavePort::ReadCapabilities(UINT_PTR device, WaveCapabilities& capabilities) const {
  MMRESULT result = MMSYSERR_NOERROR;
  if (IsOutput()) {
    WAVEOUTCAPSW caps{};
    result = waveOutGetDevCapsW(device, &caps, sizeof(caps));
    capabilities = CommonCapabilities(caps);
    capabilities.support = caps.dwSupport;
  } else {
    WAVEINCAPSW caps{};
    result = waveInGetDevCapsW(device, &caps, sizeof(caps));
    capabilities = CommonCapabilities(caps);
  }
  return result;
}

MMRESULT WavePort::SendMessageToDriver(uint32_t device, UINT message, void* data,
                                       DWORD_PTR size) const {
  // These messages take a device's index in place of a handle.
  const auto target = static_cast<UINT_PTR>(device);
  const auto address = reinterpret_cast<DWORD_PTR>(data);
  return IsOutput() ? waveOutMessage(reinterpret_cast<HWAVEOUT>(target), message, address, size)
                    : waveInMessage(reinterpret_cast<HWAVEIN>(target), message, address, size);
}

MMRESULT WavePort::Open(const WaveSelection& selection, uint8_t channels, bool queryFirst) {
  Close();
  const WAVEFORMATEX format = Pcm16Format(kWaveRateHz, channels);
  if (!selection.index && selection.type != AudioDeviceModule::kDefaultDevice) {
    return OpenCommunicationDevice(format);
  }

  const UINT device = selection.index ? *selection.index : WAVE_MAPPER;
  if (const MMRESULT result = queryFirst ? Query(device, format, 0) : MMSYSERR_NOERROR;
      result != MMSYSERR_NOERROR) {
    return result;
  }
  const char* const kind = Pick(_direction, "output", "input");
  if (selection.index) {
    _trace.DebugInfo("opening %s device corresponding to device ID %u", kind, device);
  } else {
    _trace.DebugInfo("opening default %s device", kind);
  }
  return OpenDevice(device, format, 0);
}

// Systems before Windows 7 do not know a communication device.
MMRESULT WavePort::OpenCommunicationDevice(const WAVEFORMATEX& format) {
  if (Query(WAVE_MAPPER, format, WAVE_MAPPED_DEFAULT_COMMUNICATION_DEVICE) == MMSYSERR_NOERROR) {
    _trace.DebugInfo("opening default communication device");
    return OpenDevice(WAVE_MAPPER, format, WAVE_MAPPED_DEFAULT_COMMUNICATION_DEVICE);
  }
  _trace.DebugInfo("unable to open default communication device => using default instead");
  return OpenDevice(WAVE_MAPPER, format, 0);
}

MMRESULT WavePort::Query(UINT device, const WAVEFORMATEX& format, DWORD flags) const {
  flags |= CALLBACK_NULL | WAVE_FORMAT_QUERY;
  return IsOutput() ? waveOutOpen(nullptr, device, &format, 0, 0, flags)
                    : waveInOpen(nullptr, device, &format, 0, 0, flags);
}

MMRESULT WavePort::OpenDevice(UINT device, const WAVEFORMATEX& format, DWORD flags) {
  flags |= CALLBACK_NULL;
  const MMRESULT result = IsOutput() ? waveOutOpen(&_out, device, &format, 0, 0, flags)
                                     : waveInOpen(&_in, device, &format, 0, 0, flags);
  if (result != MMSYSERR_NOERROR) {
    _out = nullptr;
    _in = nullptr;
  }
  return result;
}

void WavePort::Close() {
  // A device that stays open goes on using our buffers, so it gets a second chance.
  if (IsOpen() && !Check(CloseDevice(), kTraceWarning, "Close()")) {
    static_cast<void>(Reset());        // Only to let the second try work.
    static_cast<void>(CloseDevice());  // Nothing more to try.
  }
  _out = nullptr;
  _in = nullptr;
}

MMRESULT WavePort::CloseDevice() const {
  return IsOutput() ? waveOutClose(_out) : waveInClose(_in);
}

UINT_PTR WavePort::Handle() const {
  return IsOutput() ? reinterpret_cast<UINT_PTR>(_out) : reinterpret_cast<UINT_PTR>(_in);
}

MMRESULT WavePort::ReadCapabilities(WaveCapabilities& capabilities) const {
  return ReadCapabilities(Handle(), capabilities);
}

MMRESULT WavePort::ReadDeviceId(UINT& id) const {
  return IsOutput() ? waveOutGetID(_out, &id) : waveInGetID(_in, &id);
}

MMRESULT WavePort::ReadMixerId(UINT& id) const {
  return mixerGetID(reinterpret_cast<HMIXEROBJ>(Handle()), &id,
                    IsOutput() ? MIXER_OBJECTF_HWAVEOUT : MIXER_OBJECTF_HWAVEIN);
}

MMRESULT WavePort::ReadPosition(uint32_t& position) const {
  MMTIME time{};
  time.wType = TIME_SAMPLES;
  const MMRESULT result = IsOutput() ? waveOutGetPosition(_out, &time, sizeof(time))
                                     : waveInGetPosition(_in, &time, sizeof(time));
  if (result == MMSYSERR_NOERROR) {
    position = time.u.sample;
  }
  return result;
}

MMRESULT WavePort::Prepare(WAVEHDR& header) const {
  return IsOutput() ? waveOutPrepareHeader(_out, &header, sizeof(header))
                    : waveInPrepareHeader(_in, &header, sizeof(header));
}

MMRESULT WavePort::Unprepare(WAVEHDR& header) const {
  return IsOutput() ? waveOutUnprepareHeader(_out, &header, sizeof(header))
                    : waveInUnprepareHeader(_in, &header, sizeof(header));
}

MMRESULT WavePort::Reset() const { return IsOutput() ? waveOutReset(_out) : waveInReset(_in); }

}  // namespace kavrel
