// Configuration values of the math types, read from the nodes after the key.
#include "obj/Data.h"
#include "math/Color.h"
#include "math/Geo.h"
#include "math/Vec.h"

// Each reads every value before storing any, so a bad node leaves `out` as it was.

bool DataArray::FindData(Symbol key, Vector2 &out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    float x = a->Float(1), y = a->Float(2);
    out.x = x;
    out.y = y;
    return true;
}

bool DataArray::FindData(Symbol key, Vector3 &out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    float x = a->Float(1), y = a->Float(2), z = a->Float(3);
    out.x = x;
    out.y = y;
    out.z = z;
    return true;
}

bool DataArray::FindData(Symbol key, Plane &out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    float pa = a->Float(1), pb = a->Float(2), pc = a->Float(3), pd = a->Float(4);
    out.Set(pa, pb, pc, pd);
    return true;
}

bool DataArray::FindData(Symbol key, Orv::Color &out, bool fail) const {
    DataArray *a = FindArray(key, fail);
    if (!a) return false;
    float r = a->Float(1), g = a->Float(2), b = a->Float(3);
    float alpha = a->Size() >= 5 ? a->Float(4) : 1.0f;
    out.Set(r, g, b, alpha);
    return true;
}
