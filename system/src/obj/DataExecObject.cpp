// Commands and property writes aimed at objects.
#include "obj/DataExecObject.h"
#include "obj/DataUtl.h"
#include "obj/Object.h"

void DataSetThisProperty(DataArray *path, const DataNode &value) { DataThis()->SetProperty(path, value); }
