/*
 * Shared helpers of the band classes: type lookup, bounds-checked material picks, flag reading and
 * a trace sink held in one file-wide pointer that BandSetTrace replaces.
 */
#include "band/BandTypes.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

namespace {
BandTraceFunc *gTrace = nullptr;
}

void BandSetType(Orv::Object *obj, Orv::Object::TypesTable &table, Symbol cls, Symbol type) {
    if (type.Null()) {
        obj->SetTypeDef(nullptr);
        return;
    }
    DataArray *types = table.Find(cls);
    // A class with no types at all ends like an unknown type: a notice and a null definition.
    DataArray *def = types ? types->FindArray(type, false) : nullptr;
    if (!def) TheDebug.Notify(MakeString("%s:%s couldn't find type %s", cls.Str(), PathName(obj), type.Str()));
    obj->SetTypeDef(def);
}

RndMat *BandMatPick::Pick(const Orv::Object *owner, const BandMatList &list, int i, const char *what) {
    if (i >= 0 && i < (int)list.size()) {
        // A good pick forgets the last notice, so the same bad index is told again if it returns.
        mLast.clear();
        return list[i];
    }
    std::string text = MakeString("%s: no entry %d in %s (%d)", PathName(owner), i, what, (int)list.size());
    if (text != mLast) {
        TheDebug.Notify(text.c_str());
        mLast = text;
    }
    return nullptr;
}

bool BandReadBool(BinStream &s) {
    unsigned char b = 0;
    s >> b;
    return b != 0;
}

void BandSetTrace(BandTraceFunc *fn) { gTrace = fn; }

bool BandTracing(const Orv::Object *obj) { return gTrace && obj->Name() && *obj->Name(); }

// Without a sink `last` stays untouched, so the line is still new once one is set.
void BandTrace(std::string &last, const char *line) {
    if (!gTrace || last == line) return;
    last = line;
    gTrace(line);
}
