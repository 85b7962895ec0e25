// The multimedia class scheduler. Its calls are found through GetProcAddress.
#pragma once

enum AVRT_PRIORITY { AVRT_PRIORITY_CRITICAL = 2 };
