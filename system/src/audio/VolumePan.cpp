#include "audio/ControlLink.h"
#include <cmath>

ORV_SHARED_BEGIN

void VolumePan::SetFloatPan(float pan) {
    // Onto [-4, 4): the circle's one turn.
    float p = fmodf(pan + 4.0f, 8.0f);
    if (p < 0) p += 8.0f;
    p -= 4.0f;
    // The rear half (beyond the sides) is squeezed into one unit each side: |p| <= 2.
    if (p > 1.0f) {
        p = p / 3.0f + 0.6666667f;
    } else if (p < -1.0f) {
        p = p / 3.0f - 0.6666667f;
    }
    // The same direction the other way round the circle when that is nearer the stored pan.
    float c = mPan / 127.0f;
    if (p + 2.0f < c || c < p - 2.0f) p = p > 0 ? p - 4.0f : p + 4.0f;
    mPan = (int16_t)(int)(p * 127.0f);
}

ORV_SHARED_END
