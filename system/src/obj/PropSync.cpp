// Property synchronisation of texts, file paths and colours.
#include "obj/PropSync_p.h"
#include "math/Color.h"
#include "utl/FilePath.h"
#include "utl/Str.h"
#include <cmath>

bool PropSync(String &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && (op & (kPropSet|kPropGet|kPropInsert)));
    if (op == kPropGet) {
        val = DataNode(v);
    } else {
        v = val.Str();
    }
    return true;
}

bool PropSync(FilePath &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && (op & (kPropSet|kPropGet|kPropInsert)));
    if (op == kPropGet) {
        val = DataNode(v.c_str());
    } else {
        v.Set(FilePath::sRoot.c_str(), val.Str());
    }
    return true;
}

namespace {

// The channel times 255, truncated and kept to its low 8 bits as a 32-bit integer would be,
// without converting a value that does not fit an int.
int PackChannel(float c) {
    float f = c * 255.0f;
    if (std::isnan(f)) return 0;
    double d = std::fmod(std::trunc((double)f), 256.0);
    if (d < 0) d += 256.0;
    return (int)d & 0xFF;
}

}

int PackColor(const Orv::Color &c) {
    return PackChannel(c.r) | PackChannel(c.g) << 8 | PackChannel(c.b) << 16;
}

void UnpackColor(int packed, Orv::Color &c) {
    c.r = (packed & 0xFF) / 255.0f;
    c.g = ((packed >> 8) & 0xFF) / 255.0f;
    c.b = ((packed >> 16) & 0xFF) / 255.0f;
}

bool PropSync(Orv::Color &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && (op & (kPropSet|kPropGet|kPropInsert)));
    if (op == kPropGet) {
        val = DataNode(PackColor(v));
    } else {
        UnpackColor(val.Int(), v);
    }
    return true;
}
