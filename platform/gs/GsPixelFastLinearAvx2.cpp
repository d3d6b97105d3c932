// The fast path's rows with bilinear textures, for processors with AVX2.
#define GS_FAST_WIDE 1
#define GS_FAST_LINEAR 1
#define GS_FAST_UNIT GsFastLinearAvx2
#include "platform/gs/GsPixelFastUnit.h"
