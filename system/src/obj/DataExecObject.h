#pragma once
#include "obj/Data.h"
#include "obj/Object.h"

// What the interpreter asks of the object model.

// The object answers the command as a message.
inline DataNode DataHandleObject(Orv::Object *obj, DataArray *msg) { return obj->Handle(msg, true); }
// A property path of $this takes the value.
void DataSetThisProperty(DataArray *path, const DataNode &value);
