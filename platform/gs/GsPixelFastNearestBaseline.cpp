// The fast path's rows with nearest texels or none, for the baseline instruction set.
#define GS_FAST_LINEAR 0
#define GS_FAST_UNIT GsFastNearestBaseline
#include "platform/gs/GsPixelFastUnit.h"
