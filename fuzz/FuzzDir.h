#pragma once
// A scene directory's record read through its two load halves, and read back from its save.
#include "FuzzSupport.h"
#include "obj/Object.h"
#include "utl/BinStream.h"
#include "utl/MemStream.h"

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

} // namespace fuzz
