// The fast path's rows with nearest texels or none, for processors with AVX2.
#define GS_FAST_WIDE 1
#define GS_FAST_LINEAR 0
#define GS_FAST_UNIT GsFastNearestAvx2
#include "platform/gs/GsPixelFastUnit.h"
