// Commands and property writes aimed at objects.
#include "obj/DataExecObject.h"
#include "obj/DataUtl.h"
#include "obj/Object.h"

DataNode DataHandleObject(Orv::Object *obj, DataArray *msg) { return obj->Handle(msg, true); }

void DataSetThisProperty(DataArray *path, const DataNode &value) { DataThis()->SetProperty(path, value); }
