#pragma once
#include "obj/Data.h"

// What the interpreter asks of the object model.

// The object answers the command as a message.
DataNode DataHandleObject(Orv::Object *obj, DataArray *msg);
// A property path of $this takes the value.
void DataSetThisProperty(DataArray *path, const DataNode &value);
