// A point in an audio path at which the application may process the signal.
#pragma once

#include "engine/callback_slot.h"
#include "orvane/external_media.h"
#include "platform/audio_frame.h"

namespace kavrel::engine {

class MediaHook : public CallbackSlot<OrvMediaProcessor> {
 public:
  MediaHook(int channel, ProcessingTypes type) : _channel(channel), _type(type) {}

  void Process(AudioFrame& frame) const {
    Call([&](OrvMediaProcessor& processor) {
      processor.Process(_channel, _type, frame._payloadData, frame._payloadDataLengthInSamples,
                        frame._frequencyInHz, frame._audioChannel == 2);
    });
  }

 private:
  const int _channel;
  const ProcessingTypes _type;
};

}  // namespace kavrel::engine
