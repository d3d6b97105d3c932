#pragma once
#include "obj/Data.h"
#include "obj/ObjUtl.h"

// The filter of the merge_dirs built-in: a fixed action, a script function, or an object that
// is sent (from, to).
class DataMergeFilter : public MergeFilter {
public:
    explicit DataMergeFilter(int action) : mType(kDataInt), mFunc(nullptr), mObj(nullptr), mInt(action) {}
    explicit DataMergeFilter(DataFunc *func) : mType(kDataFunc), mFunc(func), mObj(nullptr), mInt(0) {}
    explicit DataMergeFilter(Orv::Object *obj) : mType(kDataObject), mFunc(nullptr), mObj(obj), mInt(0) {}
    virtual int Filter(Orv::Object *from, Orv::Object *to);

private:
    DataType mType;
    DataFunc *mFunc;
    Orv::Object *mObj;
    int mInt;
};

// The built-in merge_dirs.
DataNode DataMergeDirs(DataArray *cmd);
