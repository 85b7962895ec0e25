// gstreamer_dtmf_source FILE EVENT...: writes GStreamer's RTP packets for those telephone events to
// FILE, framed as in RFC 4571. Its generator is driven by events, which gst-launch cannot send.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kStateNull = 1;
constexpr int kStatePlaying = 4;
constexpr int kCustomUpstreamEvent = 270 << 8 | 1;
constexpr int kElementMessage = 1 << 15;
constexpr uint64_t kTimeLimitNs = 60'000'000'000;

// Calls by name, so that the tests need GStreamer's tools but not its development files.
template <typename Result = void*, typename... Args>
Result Call(const char* name, Args... args) {
  static void* const library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW);
  void* const function = library ? dlsym(library, name) : nullptr;
  if (!function) std::exit(EXIT_FAILURE);
  return reinterpret_cast<Result (*)(Args...)>(function)(args...);
}

// Returns when the generator has acted on it.
void Signal(void* pipeline, const std::string& fields) {
  const std::string text = "dtmf-event, type=(int)1, " + fields;
  void* const structure = Call("gst_structure_new_from_string", text.c_str());
  Call<int>("gst_element_send_event", pipeline,
            Call("gst_event_new_custom", kCustomUpstreamEvent, structure));
  void* const bus = Call("gst_element_get_bus", pipeline);
  if (!Call("gst_bus_timed_pop_filtered", bus, kTimeLimitNs, kElementMessage)) {
    std::exit(EXIT_FAILURE);
  }
}

void Start(void* pipeline, const std::string& event) {
  Signal(pipeline, "start=(boolean)true, volume=(int)10, number=(int)" + event);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return EXIT_FAILURE;
  Call<void>("gst_init", nullptr, nullptr);
  const std::string description =
      "rtpdtmfsrc pt=106 packet-redundancy=3 ! rtpstreampay ! filesink async=false location=" +
      std::string(argv[1]);
  void* const pipeline = Call("gst_parse_launch", description.c_str(), nullptr);
  Call<int>("gst_element_set_state", pipeline, kStatePlaying);
  for (int i = 2; i < argc; ++i) {
    Start(pipeline, argv[i]);
    Signal(pipeline, "start=(boolean)false");
  }
  // Once a further event has begun, the last one is wholly written. Readers ignore event 0.
  Start(pipeline, "0");
  Call<int>("gst_element_set_state", pipeline, kStateNull);
  return EXIT_SUCCESS;
}
