// Text forms for debugging output and overlays.
#include "math/Mtx.h"
#include "math/Vec.h"
#include "utl/TextStream.h"

// Stays on one line with no line break, so the matrix form can put each row on its own line.
TextStream &operator<<(TextStream &ts, const Vector3 &v) {
    ts << "(x:" << v.x << " y:" << v.y << " z:" << v.z << ")";
    return ts;
}

TextStream &operator<<(TextStream &ts, const Orv::Matrix3 &m) {
    // The leading line break starts the rows below whatever label the caller has written.
    ts << "\n\t" << m.x << "\n\t" << m.y << "\n\t" << m.z;
    return ts;
}

TextStream &operator<<(TextStream &ts, const Transform &t) {
    ts << t.m << "\n\t" << t.v;
    return ts;
}
