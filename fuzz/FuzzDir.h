#pragma once
// A scene directory's record read through its two load halves, and read back from its save;
// likewise one object's record.
#include "FuzzSupport.h"
#include "obj/Object.h"
#include "obj/ObjectDir.h"
#include "utl/BinStream.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// True when the stream held the record; the revision stack the halves share is put back either way.
template <class D> bool DirLoad(D *d, BinStream &s) {
    size_t revs = Orv::Object::sRevs.size();
    bool loaded = false;
    Run([&] {
        d->PreLoad(s);
        d->PostLoad(s);
        loaded = !s.Fail();
    });
    Orv::Object::sRevs.resize(revs);
    return loaded;
}

// What `d` saves, read into `back`: true when that read ends exactly at the save's end.
template <class D> bool DirSaveReadsBack(D *d, D *back, bool little) {
    MemStream saved(little);
    Run([&] { d->Save(saved); });
    saved.Seek(0, BinStream::kSeekBegin);
    bool ok = DirLoad(back, saved) && saved.Eof();
    if (!ok) fprintf(stderr, "readback: eof %d fail %d\n", saved.Eof(), saved.Fail());
    return ok;
}

// True when the bytes held `obj`'s record.
template <class T> bool LoadRecord(T *obj, const uint8_t *data, size_t size, bool little) {
    BufStream stream((void *)data, (int)size, little);
    bool loaded = false;
    Run([&] {
        obj->Load(stream);
        loaded = !stream.Fail();
    });
    return loaded;
}

// What `obj` saves, read into a new object "back" in `dir`, which it returns; a read that does
// not end exactly at the save's end aborts.
template <class T> T *RecordReadsBack(T *obj, ObjectDir *dir, bool little) {
    MemStream saved(little);
    Run([&] { obj->Save(saved); });
    T *back = new T;
    back->SetName("back", dir);
    saved.Seek(0, BinStream::kSeekBegin);
    bool ok = false;
    Run([&] {
        back->Load(saved);
        ok = saved.Eof() && !saved.Fail();
    });
    if (!ok) {
        fprintf(stderr, "%s readback: eof %d fail %d\n", obj->ClassName().Str(), saved.Eof(), saved.Fail());
        abort();
    }
    return back;
}

} // namespace fuzz
