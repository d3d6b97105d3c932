/*
 * Registers the script function clip_table, which turns a table of numbers into a CharClipSamples
 * in a directory. The arguments are checked first, then the rows are gathered into one flat float
 * array, and the clip is created, sized and filled once all of that has passed. A refusal sends a
 * message to TheDebug and returns 0; success returns 1.
 */
#include "CharBuildCommands.h"
#include "char/CharBones.h"
#include "char/CharClipSamples.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const int kMaxRows = 4096;

// The floats a channel of this type takes in a row.
int ValueCount(CharBones::Type t) {
    if (t == CharBones::TYPE_POS || t == CharBones::TYPE_SCALE) return 3;
    if (t == CharBones::TYPE_QUAT) return 4;
    return 1;
}

// Nodes of the call: 1 the directory, 2 the new clip's name, 3 frames a second, 4 the channel
// list, and from 5 on one array for each row.
DataNode OnClipTable(DataArray *a) {
    ObjectDir *dir = dynamic_cast<ObjectDir *>(a->GetObj(1));
    const char *name = a->Str(2);
    float fps = a->Float(3);
    if (!dir) {
        TheDebug.Notify("clip_table: no directory");
        return DataNode(0);
    }
    // The negated test also refuses NaN, which fails every comparison; isfinite then stops
    // infinity.
    if (!(fps > 0) || !std::isfinite(fps)) {
        TheDebug.Notify(MakeString("clip_table %s: %g frames a second", name, fps));
        return DataNode(0);
    }
    if (dir->FindObject(name, false)) {
        TheDebug.Notify(MakeString("clip_table: %s has a %s already", dir->Name(), name));
        return DataNode(0);
    }
    DataArray *list = a->Array(4);
    std::vector<Symbol> channels;
    int width = 0;
    for (int i = 0; i < list->Size(); i++) {
        Symbol c = list->Sym(i);
        CharBones::Type t = CharBones::FindType(c.Str());
        if (t == CharBones::TYPE_END) {
            TheDebug.Notify(MakeString("clip_table %s: %s is no channel", name, c.Str()));
            return DataNode(0);
        }
        for (Symbol s : channels) {
            if (s == c) {
                TheDebug.Notify(MakeString("clip_table %s: %s twice", name, c.Str()));
                return DataNode(0);
            }
        }
        channels.push_back(c);
        width += ValueCount(t);
    }
    // Five nodes come before the rows, so a call of 8 nodes has 3.
    int rows = a->Size() - 5;
    if (channels.empty() || rows < 1 || rows > kMaxRows) {
        TheDebug.Notify(MakeString("clip_table %s: %d channels and %d rows (1 to %d)", name, (int)channels.size(), rows,
                                   kMaxRows));
        return DataNode(0);
    }
    // Read every row before anything is made: a bad one leaves the directory as it was.
    std::vector<float> values;
    for (int r = 0; r < rows; r++) {
        DataArray *row = a->Array(5 + r);
        // A row may start with a label saying what it is (a viseme's name).
        int first = row->Size() > 0 && row->Type(0) == kDataSymbol ? 1 : 0;
        // With a pos and a quat channel the width is 7, so a labelled row has 8 entries. Past this
        // check values gains exactly width floats a row, which the copy below relies on.
        if (row->Size() - first != width) {
            TheDebug.Notify(MakeString("clip_table %s: row %d has %d values, not %d", name, r, row->Size() - first, width));
            return DataNode(0);
        }
        for (int i = first; i < row->Size(); i++) {
            float v = row->Float(i);
            if (!std::isfinite(v)) {
                TheDebug.Notify(MakeString("clip_table %s: row %d value %d is %g", name, r, i - first, v));
                return DataNode(0);
            }
            values.push_back(v);
        }
    }
    CharClipSamples *clip = Orv::Object::New<CharClipSamples>();
    clip->SetName(name, dir);
    // Frames count from 0: 5 rows span 0 to 4, and a single row spans 0 to 0.
    clip->SetRange(0, (float)(rows - 1), fps);
    clip->SetBlendWidth(0);
    CharBonesSamples &full = clip->Full();
    full.Set(channels, rows, false);
    clip->Allocate();
    int size = full.TotalSize();
    const float *v = values.data();
    for (int r = 0; r < rows; r++) {
        char *sample = full.RawData() + (size_t)r * size;
        // v follows the order of the channel list, while FindOffset gives a channel's place in the
        // sample, so the two orders need not agree.
        for (Symbol c : channels) {
            int n = ValueCount(CharBones::FindType(c.Str()));
            memcpy(sample + full.FindOffset(c), v, n * sizeof(float));
            v += n;
        }
    }
    return DataNode(1);
}

} // namespace

void FaceBuildCommandsInit() { DataRegisterFunc(Symbol("clip_table"), OnClipTable); }
