/*
 * Holds a movie's settings and carries them through properties, records and copies, without
 * decoding anything. File, streaming and texture set as properties go through SetFile and SetTex,
 * the virtual calls a derived class can act on. Loading comes in two halves joined by the sRevs
 * stack: PreLoad pushes the record's revision and PostLoad pops it, so the calls must pair up,
 * nested ones in reverse order.
 */
#include "render/Movie.h"
#include "obj/LoadMgr.h"
#include "obj/ObjStream.h"
#include "os/Debug.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

RndMovie::RndMovie() : mStream(false), mLoop(true), mTex(this) {}

void RndMovie::SetFile(const FilePath &file, bool stream) {
    mFile = file;
    mStream = stream;
}

void RndMovie::SetTex(RndTex *tex) { mTex = tex; }

void RndMovie::Replace(Orv::Object *from, Orv::Object *to) {
    Orv::Object::Replace(from, to);
    // Going through SetTex lets an override see the change; a replacement of another type casts to
    // null and clears the texture. Without the test of from, a null would match an empty mTex.
    if (from && mTex.Target() == from) SetTex(dynamic_cast<RndTex *>(to));
}

DataNode RndMovie::Handle(DataArray *msg, bool warn) {
    DataNode r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndMovie::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol movie_file("movie_file"), stream("stream"), loop("loop"), tex("tex");
    Symbol name = path->Sym(0);
    if (name == movie_file) {
        if (op == kPropSet) SetFile(FilePath(FilePath::sRoot.c_str(), val.Str()), mStream);
        else val = DataNode(mFile.c_str());
        return true;
    }
    if (name == stream) {
        if (op == kPropSet) SetFile(mFile, val.Int() > 0);
        else val = DataNode(mStream ? 1 : 0);
        return true;
    }
    if (name == loop) {
        if (op == kPropSet) mLoop = val.Int() > 0;
        else val = DataNode(mLoop ? 1 : 0);
        return true;
    }
    if (name == tex) {
        if (op == kPropSet) SetTex(dynamic_cast<RndTex *>(val.GetObj()));
        else val = DataNode(static_cast<Orv::Object *>(mTex.Ptr()));
        return true;
    }
    return RndAnimatable::SyncProperty(path, val, op);
}

void RndMovie::Save(BinStream &s) {
    s << MOVIE_REV;
    Orv::Object::Save(s);
    RndAnimatable::Save(s);
    // The loop flag comes last because PostLoad reads it, after PreLoad has read all that stands
    // before it.
    s << mFile << mTex << (unsigned char)mStream << (unsigned char)mLoop;
}

void RndMovie::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void RndMovie::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    sRevs.push_back(rev);
    if (rev > MOVIE_REV) {
        TheDebug.Notify(MakeString("Can't load new Movie"));
        return;
    }
    if (rev >= 7) Orv::Object::Load(s);
    RndAnimatable::Load(s);
    s >> mFile;
    if (rev >= 4) s >> mTex;
    if (rev >= 5) {
        unsigned char b;
        s >> b;
        mStream = b != 0;
    }
    if (rev >= 8 && !mStream && !mFile.empty() && !TheLoadMgr.CacheMode()) TheLoadMgr.AddLoader(mFile, true);
}

void RndMovie::PostLoad(BinStream &s) {
    // A PreLoad that refused the record left its revision all the same.
    int rev = MOVIE_REV + 1;
    if (!sRevs.empty()) {
        rev = sRevs.back();
        sRevs.pop_back();
    }
    if (rev > MOVIE_REV) return;
    if (rev >= 6) {
        unsigned char b;
        s >> b;
        mLoop = b != 0;
    } else if (rev == 5) {
        // Revision 5 has the stream flag but no loop flag, so one is derived from the other:
        // streamed movies play once, the rest loop.
        mLoop = !mStream;
    }
    // The members already hold these values; the call is for overrides, which act once file,
    // streaming and loop are all settled.
    SetFile(mFile, mStream);
}

void RndMovie::Copy(const Orv::Object *from, Orv::CopyType type) {
    const RndMovie *m = dynamic_cast<const RndMovie *>(from);
    ORV_ASSERT(m);
    Orv::Object::Copy(from, type);
    RndAnimatable::Copy(from, type);
    if (!m) return;
    mLoop = m->mLoop;
    mTex = m->mTex.Ptr();
    // Comes last so that an override finds the loop flag and texture already copied.
    SetFile(m->mFile, m->mStream);
}
