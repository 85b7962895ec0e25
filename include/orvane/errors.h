// The codes that OrvBase::LastError() returns and that OrvaneObserver receives. Those marked
// "Event" reach only the observer.
#pragma once

namespace kavrel {

enum EngineError : int {
  // Usage and state.
  ORV_CHANNEL_NOT_FOUND = 8002,           ///< No channel has that number.
  ORV_NOT_SUPPORTED = 8003,               ///< The engine does not offer this operation.
  ORV_INVALID_INDEX = 8004,               ///< The codec list has no such entry.
  ORV_INVALID_ARGUMENT = 8005,            ///< An argument is null or out of range.
  ORV_INVALID_PORT = 8006,                ///< A port is outside 0..65535.
  ORV_INVALID_PAYLOAD_FREQUENCY = 8008,   ///< Comfort noise cannot be set at that rate.
  ORV_INVALID_PAYLOAD_TYPE = 8009,        ///< The payload type is out of range.
  ORV_ALREADY_RECEIVING = 8012,           ///< Not allowed while the channel receives.
  ORV_CHANNEL_CREATION_FAILED = 8013,     ///< No channel is free, or it could not be set up.
  ORV_ALREADY_SENDING = 8018,             ///< Not allowed in the present sending or playing state.
  ORV_INVALID_IP_ADDRESS = 8019,          ///< The IP address is malformed or unavailable.
  ORV_ALREADY_PLAYING = 8020,             ///< The channel, or a file, is already playing.
  ORV_NOT_INITIALIZED = 8026,             ///< The engine is not initialised.
  ORV_NOT_SENDING = 8027,                 ///< The channel is not sending.
  ORV_EXTERNAL_TRANSPORT_ENABLED = 8029,  ///< Not possible with an external transport.
  ORV_CANNOT_STOP = 8030,                 ///< A file could not be stopped.
  ORV_INVALID_PACKET_LENGTH = 8032,       ///< The packet is too short or too long.
  ORV_RECEIVE_PACKET_TIMEOUT = 8035,      ///< Event: RTP packets have stopped arriving.
  ORV_DTMF_TONE_REFUSED = 8036,           ///< The tone generator refused the tone.
  ORV_CHANGE_WHILE_SENDING = 8038,        ///< The setting cannot change while sending.
  ORV_STEREO_NOT_SUPPORTED = 8040,        ///< Panning needs a stereo playout device.
  ORV_PACKET_RECEIPT_RESTARTED = 8082,    ///< Event: RTP packets are arriving again.
  ORV_CANNOT_SET_SEND_CODEC = 8084,       ///< The channel refused the send codec.
  ORV_SEND_CODEC_ERROR = 8085,            ///< The send codec is missing or does not suit the call.
  ORV_RTCP_DISABLED = 8087,               ///< RTCP is switched off.
  ORV_INVALID_OPERATION = 8088,           ///< Already on, already off, or not allowed now.
  ORV_CPU_LOAD_ERROR = 8089,              ///< The CPU load could not be read.
  ORV_AUDIO_SETUP_FAILED = 8090,          ///< A step in setting up a device or stream failed.
  ORV_SEND_FAILED = 8092,                 ///< The packet could not be sent.
  ORV_APM_ERROR = 8097,                   ///< Audio processing refused the call.
  ORV_RUNTIME_PLAY_WARNING = 8098,        ///< Event: the device warns about playout.
  ORV_RUNTIME_REC_WARNING = 8099,         ///< Event: the device warns about recording.
  ORV_NOT_PLAYING = 8100,                 ///< The device is not playing.
  ORV_RECEIVE_SOCKETS_MISSING = 8101,     ///< The local receiver must be set first.
  ORV_SOCKET_INFO_ERROR = 8102,           ///< The socket's address is unavailable.
  ORV_INVALID_MULTICAST_ADDRESS = 8103,   ///< The multicast address is unusable.
  ORV_SEND_DESTINATION_MISSING = 8104,    ///< The send destination must be set first.
  ORV_RECEIVE_SOCKETS_EXIST = 8105,       ///< The channel already has receive sockets.
  ORV_SEND_SOCKETS_EXIST = 8106,          ///< The channel already has send sockets.
  ORV_TYPING_NOISE_WARNING = 8107,        ///< Event: typing is heard on the microphone.
  ORV_SATURATION_WARNING = 8108,          ///< Event: the microphone signal clips.
  ORV_NOISE_WARNING = 8109,               ///< Reserved for applications; the engine never posts it.
  ORV_CANNOT_GET_SEND_CODEC = 8110,       ///< The channel has no send codec.
  ORV_CANNOT_GET_REC_CODEC = 8111,        ///< The channel has received nothing yet.
  ORV_ALREADY_INITIALIZED = 8112,         ///< Allowed only before Init().

  // An operation failed at run time.
  ORV_MAX_VOLUME_ERROR = 9002,         ///< The device's volume could not be set.
  ORV_MIC_ERROR = 9004,                ///< The microphone is not accessible.
  ORV_SPEAKER_ERROR = 9005,            ///< The speaker is not accessible.
  ORV_VOLUME_ERROR = 9006,             ///< The device's volume or mute is not accessible.
  ORV_DEVICE_NAME_ERROR = 9013,        ///< The device has no such name.
  ORV_RELEASE_UNDERFLOW = 9016,        ///< Release() outnumbers GetInterface().
  ORV_GQOS_ERROR = 9017,               ///< The call conflicts with the GQoS setting.
  ORV_SEND_DTMF_FAILED = 9024,         ///< The telephone event was not queued.
  ORV_REMOTE_CNAME_ERROR = 9025,       ///< The peer has not sent its CNAME.
  ORV_DECRYPTION_FAILED = 9026,        ///< A received packet could not be decrypted.
  ORV_ENCRYPTION_FAILED = 9027,        ///< A packet could not be encrypted.
  ORV_RTP_STATISTICS_ERROR = 9028,     ///< There are no RTP statistics yet.
  ORV_QOS_ERROR = 9029,                ///< QoS could not be set.
  ORV_BINDING_FAILED = 9030,           ///< The port could not be bound.
  ORV_INVALID_TOS = 9031,              ///< The TOS value or method was refused.
  ORV_TOS_ERROR = 9032,                ///< TOS or priority could not be set.
  ORV_PLAYOUT_TIMESTAMP_ERROR = 9033,  ///< There is no playout timestamp yet.

  // A module or the system failed.
  ORV_PLAYOUT_DEVICE_ERROR = 10001,        ///< The playout device's status is unavailable.
  ORV_SOCKET_ERROR = 10003,                ///< A socket call failed.
  ORV_AUDIO_LAYER_ERROR = 10009,           ///< The active audio layer is unknown.
  ORV_RECORDING_DEVICE_ERROR = 10010,      ///< The recording device's status is unavailable.
  ORV_PROCESS_THREAD_ERROR = 10011,        ///< The engine's timer thread failed.
  ORV_FILE_ERROR = 10016,                  ///< A file could not be opened, read or written.
  ORV_RUNTIME_PLAY_ERROR = 10019,          ///< Event: playout has failed in the device.
  ORV_RUNTIME_REC_ERROR = 10020,           ///< Event: recording has failed in the device.
  ORV_FILE_SETTING_ERROR = 10021,          ///< A file's scaling or codec was refused.
  ORV_CREATION_FAILED = 10024,             ///< A module could not be created.
  ORV_RTP_RTCP_MODULE_ERROR = 10026,       ///< The RTP/RTCP module refused the call.
  ORV_AUDIO_CODING_MODULE_ERROR = 10027,   ///< The audio coding module refused the call.
  ORV_AUDIO_DEVICE_MODULE_ERROR = 10028,   ///< The audio device module refused the call.
  ORV_STOP_RECORDING_FAILED = 10030,       ///< The device did not stop recording.
  ORV_STOP_PLAYOUT_FAILED = 10031,         ///< The device, or a file, did not stop playing.
  ORV_MODULE_REGISTRATION_FAILED = 10032,  ///< A channel's modules could not be connected.
  ORV_TRANSPORT_MODULE_ERROR = 10034,      ///< The UDP transport failed, or a packet is invalid.
  ORV_CONFERENCE_MIXER_ERROR = 10035,      ///< The channel could not join or leave the mix.
};

}  // namespace kavrel
