// The built-in run: a script file's commands, run in order.
#include "obj/DataFile.h"
#include "obj/DataFilePath.h"
#include "obj/DataFuncBuiltins.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

DataNode DataRun(DataArray *cmd) {
    String name = cmd->Str(1);
    String path;
    // The script names the file, so it must come from the data root; one refused gives what
    // an unreadable one gives.
    if (!DataResolvePath(FileRoot(), name.c_str(), path)) {
        DataRefusePath(name.c_str());
        return DataNode(0);
    }
    DataArray *file = DataReadFile(path.c_str());
    if (!file) return DataNode();
    struct Release {
        DataArray *a;
        ~Release() { a->Release(); }
    } release = {file};
    return file->RunCommands(0);
}
