/*
 * Carries a block of raw bytes through saving, loading and copying. Save writes the revision, the
 * base object's data, a byte count and the bytes; Load takes them back in that order, and Copy
 * duplicates the bytes with their byte order and position.
 */
#include "render/Mem.h"
#include "render/Utl.h"
#include "utl/Fail.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <cstdint>

DataNode RndMem::Handle(DataArray *msg, bool warn) {
    DataNode r = Orv::Object::Handle(msg, false);
    // The base runs with warn off, so an unknown message reaches UnhandledMsg with the caller's
    // own flag.
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

void RndMem::Save(BinStream &s) {
    s << MEM_REV;
    Orv::Object::Save(s);
    int n = mStream.BufferSize();
    s << n;
    if (n > 0) s.Write(mStream.Buffer(), n);
}

void RndMem::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > MEM_REV) {
        TheDebug.Notify(MakeString("Can't load new Mem"));
        return;
    }
    // A revision 0 record has no base object data, so the count follows the revision directly.
    if (rev >= 1) Orv::Object::Load(s);
    int n = 0;
    s >> n;
    int limit = StreamReadLimit(s);
    if (s.Fail() || n < 0 || (int64_t)n > limit) {
        DebugFail(MakeString("%s: %d bytes of %s do not fit in the record (%d bytes left)", s.Name(), n, Name(), limit));
        return;
    }
    mStream.Clear();
    mStream.WriteStream(s, n);
    mStream.Seek(0, BinStream::kSeekBegin);
}

void RndMem::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndMem *m = dynamic_cast<const RndMem *>(from);
    ORV_ASSERT(m);
    Orv::Object::Copy(from, type);
    if (!m) return;
    RndMem *src = const_cast<RndMem *>(m);
    mStream.Clear();
    mStream.SetLittleEndian(src->mStream.LittleEndian());
    if (src->mStream.BufferSize() > 0) mStream.Write(src->mStream.Buffer(), src->mStream.BufferSize());
    mStream.Seek(src->mStream.Tell(), BinStream::kSeekBegin);
}
