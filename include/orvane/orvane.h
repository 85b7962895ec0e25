// Everything an application needs: the engine and its fourteen interfaces. Start with
// orvane/engine.h, which has the rules they share.
#pragma once

#include "orvane/audio_processing.h"
#include "orvane/base.h"
#include "orvane/call_report.h"
#include "orvane/codec.h"
#include "orvane/dtmf.h"
#include "orvane/encryption.h"
#include "orvane/engine.h"
#include "orvane/errors.h"
#include "orvane/external_media.h"
#include "orvane/file.h"
#include "orvane/hardware.h"
#include "orvane/network.h"
#include "orvane/rtp_rtcp.h"
#include "orvane/tesva_stats.h"
#include "orvane/video_sync.h"
#include "orvane/volume_control.h"
