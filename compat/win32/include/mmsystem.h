// Our own declarations of the Windows multimedia calls that the engine makes.
#pragma once

#include <timeapi.h>
