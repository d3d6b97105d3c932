// The fast path's rows with bilinear textures, for the baseline instruction set.
#define GS_FAST_LINEAR 1
#define GS_FAST_UNIT GsFastLinearBaseline
#include "platform/gs/GsPixelFastUnit.h"
