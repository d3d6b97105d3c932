// What script values ask of the object model: names, lookups from the data directory and
// property paths of $this.
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"

const DataNode &DataEvalProperty(DataArray *prop) {
    static DataNode *sNone = new DataNode;
    Orv::Object *gDataThis = DataThis();
    if (!ORV_CHECK(gDataThis)) return *sNone;
    DataNode *value = gDataThis->Property(prop, true);
    if (!value) {
        // Nothing found outside the debug configuration: an integer 0, never a stale value.
        *sNone = DataNode();
        return *sNone;
    }
    return *value;
}

Orv::Object *DataFindObject(const char *name) {
    ObjectDir *dir = DataCurrentDir();
    return dir ? dir->FindObject(name, true) : nullptr;
}

const char *DataObjectName(Orv::Object *obj) { return obj ? obj->Name() : ""; }
