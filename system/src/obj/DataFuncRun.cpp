// The built-in run: a script file's commands, run in order.
#include "obj/DataFile.h"
#include "obj/DataFilePath.h"
#include "obj/DataFuncBuiltins.h"
#include "os/Debug.h"
#include "os/File.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

DataNode DataRun(DataArray *cmd) {
    String name = cmd->Str(1);
    String path;
    // The script names the file, so it must come from the data root.
    if (!DataResolvePath(FileRoot(), name.c_str(), path)) {
        TheDebug.Fail(MakeString("run: %s is outside the data root (file %s, line %d)", name.c_str(),
                                 cmd->File(), cmd->Line()));
        return DataNode();
    }
    DataArray *file = DataReadFile(path.c_str());
    if (!file) return DataNode();
    struct Release {
        DataArray *a;
        ~Release() { a->Release(); }
    } release = {file};
    return file->RunCommands(0);
}
