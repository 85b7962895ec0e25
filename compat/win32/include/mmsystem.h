// Our own declarations of the Windows multimedia calls that the engine makes.
#pragma once

#include <mmeapi.h>
#include <timeapi.h>
