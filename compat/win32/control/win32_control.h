// How tests steer the Linux stand-in for Windows. Nothing in src/ includes this.
#pragma once

#include "win32_control/kernel.h"
#include "win32_control/sockets.h"
#include "win32_control/sound.h"
