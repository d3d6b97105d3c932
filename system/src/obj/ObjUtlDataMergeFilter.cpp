// Merging directories from scripts.
#include "obj/ObjUtlDataMergeFilter.h"
#include "obj/DataFunc.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

int DataMergeFilter::Filter(Orv::Object *from, Orv::Object *to) {
    // A fixed action answers for each pair without running any script.
    if (mType == kDataInt) return mInt;
    // Shared and never freed; node 0 is not read.
    static DataArray *sArgs = new DataArray(3);
    // Both nodes are overwritten on each call; `to` is null when the target directory has no
    // object of that name.
    sArgs->Node(1) = DataNode(from);
    sArgs->Node(2) = DataNode(to);
    DataNode result = mType == kDataFunc ? mFunc(sArgs) : mObj->Handle(sArgs, true);
    // The script answers with the number of a MergeAction: 0 copies into the target, 1 copies in
    // full, 2 does nothing.
    return result.Int(sArgs);
}

DataNode DataMergeDirs(DataArray *cmd) {
    DataNode arg = cmd->Evaluate(3);
    // An argument that is not a directory becomes null here, and the check at the top of MergeDirs
    // then stops the merge.
    ObjectDir *from = dynamic_cast<ObjectDir *>(cmd->GetObj(1));
    ObjectDir *to = dynamic_cast<ObjectDir *>(cmd->GetObj(2));
    switch (arg.Type()) {
    case kDataInt: {
        DataMergeFilter filter(arg.Int());
        MergeDirs(from, to, filter);
        break;
    }
    case kDataFunc: {
        DataMergeFilter filter(arg.Func());
        MergeDirs(from, to, filter);
        break;
    }
    case kDataObject: {
        Orv::Object *obj = arg.GetObj();
        if (!ORV_CHECK(obj)) break;
        DataMergeFilter filter(obj);
        MergeDirs(from, to, filter);
        break;
    }
    // A name is tried as an object of the current directory first, and as a script function only
    // when no such object is found, so an object hides a function of the same name.
    case kDataSymbol: {
        ObjectDir *dir = DataCurrentDir();
        Orv::Object *obj = dir ? dir->FindObject(arg.Sym().Str(), true) : nullptr;
        if (obj) {
            DataMergeFilter filter(obj);
            MergeDirs(from, to, filter);
            break;
        }
        DataFunc *func = DataFindFunc(arg.Sym());
        if (!func) {
            DebugFail(MakeString("File: %s Line: %d Error: %s\n", FileNameOnly(__FILE__), __LINE__,
                                     "func != gDataFuncs.end()"));
            break;
        }
        DataMergeFilter filter(func);
        MergeDirs(from, to, filter);
        break;
    }
    default: {
        String text;
        arg.Print(text, true);
        DebugFail(MakeString("merge_dirs filter %s is not an int, function, object or name (file %s, line %d)",
                                 text.c_str(), cmd->File(), cmd->Line()));
        break;
    }
    }
    // The result is 0 whether or not anything was merged.
    return DataNode(0);
}
