#pragma once
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "obj/Object.h"
#include <string>

class RndMat;

// The band classes' type lookup: their `types` under the configuration's `objects`, fetched once
// per class; an unknown type is told in every configuration and clears the definition.
void BandSetType(Orv::Object *obj, Orv::Object::TypesTable &table, Symbol cls, Symbol type);

// A band class whose class name is not its C++ name.
#define BAND_DECLARE_OBJECT(cls, name)                                                             \
public:                                                                                            \
    static Symbol StaticClassName() {                                                              \
        static Symbol sName(name);                                                                 \
        return sName;                                                                              \
    }                                                                                              \
    virtual Symbol ClassName() const override { return StaticClassName(); }                        \
    virtual void SetType(Symbol type) override {                                                   \
        static Orv::Object::TypesTable sTypes;                                                     \
        BandSetType(this, sTypes, StaticClassName(), type);                                        \
    }                                                                                              \
    static Orv::Object *NewObject() { return new cls; }

typedef ObjVector<ObjPtr<RndMat>> BandMatList;

// Entry i of a material list; null, with a notice when the text changes, for an index the
// list does not hold (a file's shorter list, a multiplier past the digits).
class BandMatPick {
public:
    RndMat *Pick(const Orv::Object *owner, const BandMatList &list, int i, const char *what);

private:
    std::string mLast;
};

// Reads one byte as a flag: any nonzero byte is true.
bool BandReadBool(BinStream &s);

// Meter records a proxy's load reads past: the instance keeps its own.
template <class T> void BandReadValue(BinStream &s, T &v, bool keep) {
    T read;
    s >> read;
    if (!keep) v = read;
}

// The -band_trace sink: a line each time what a meter shows changes.
typedef void BandTraceFunc(const char *line);
void BandSetTrace(BandTraceFunc *fn);
// Whether the object's changes are traced: a sink is set and the object has a name.
bool BandTracing(const Orv::Object *obj);
// Hands the line to the sink when it differs from `last`, which then keeps it.
void BandTrace(std::string &last, const char *line);
