// Cube textures: six faces checked against each other.
#include "render/CubeTex.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "os/Debug.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"

RndCubeTex::RndCubeTex() : mWidth(0), mBpp(32), mNumMips(0) {}

RndCubeTex::~RndCubeTex() {
    for (int i = kNumFaces - 1; i >= 0; i--) mBitmaps[i].Reset();
}

// Loads one face from its file and checks the cube again. A face whose file can't be read, or
// whose picture is not square, is reset before that check.
void RndCubeTex::SetBitmap(CubeFace face, const FilePath &file) {
    if (face < 0 || face >= kNumFaces) return;
    mFiles[face] = file;
    FileLoader *loader = dynamic_cast<FileLoader *>(TheLoadMgr.GetLoader(file, true));
    void *buffer = nullptr;
    int bytes = 0;
    if (loader) {
        if (loader->IsLoaded()) {
            // The buffer is taken out before the loader is deleted. If Create succeeds it is left
            // to the bitmap; if Create fails it is freed below.
            buffer = loader->Buffer();
            bytes = loader->Size();
        }
        delete loader;
    }
    RndBitmap &bm = mBitmaps[face];
    if (buffer && bm.Create(buffer, bytes)) {
        if (bm.Width() != bm.Height()) {
            TheDebug.Notify("Bitmap is not square (required for CubeTex).");
            mFiles[face] = FilePath(FilePath::sRoot.c_str(), "");
            bm.Reset();
        }
    } else {
        // The path stays in mFiles here, unlike that of a picture that is not square.
        if (buffer) MemFree(buffer);
        bm.Reset();
    }
    Update();
}

// Measures the other five faces against the right one. The cube's width, depth and mip count
// change only when all six agree; a failed check calls Reset and leaves those three as they were.
void RndCubeTex::Update() {
    const RndBitmap &first = mBitmaps[kCubeFaceRight];
    int size = first.Width(), bpp = first.Bpp(), order = first.Order(), mips = first.NumMips();
    if (!size) {
        Reset();
        return;
    }
    if (const char *msg = RndTex::CheckSize(size, size, bpp, mips, RndTex::kRegular, false)) {
        TheDebug.Notify(MakeString(msg, Name()));
        Reset();
        return;
    }
    // PostLoad sets the faces one at a time and each SetBitmap comes through here, so on a new
    // object the faces still to come fail this test and the cube forms only with the last one.
    for (int i = 1; i < kNumFaces; i++) {
        const RndBitmap &bm = mBitmaps[i];
        if (bm.Width() != size || bm.Bpp() != bpp || bm.Order() != order || bm.NumMips() != mips) {
            Reset();
            return;
        }
    }
    mWidth = size;
    mBpp = bpp;
    mNumMips = mips;
    Sync();
}

void RndCubeTex::Save(BinStream &s) {
    s << CUBETEX_REV;
    Orv::Object::Save(s);
    s << mWidth << mBpp;
    for (const FilePath &f : mFiles) s << f;
    // A yes or no, not the count: Update takes the count from the faces themselves.
    s << (uint8_t)(mNumMips > 0 ? 1 : 0);
    // PostLoad reads the bitmaps under the same condition, so a record has to be read in the mode
    // it was written in.
    if (TheLoadMgr.CacheMode())
        for (const RndBitmap &bm : mBitmaps) bm.Save(s);
}

void RndCubeTex::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void RndCubeTex::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    // Pushed even for a record that is refused, so that PostLoad finds an entry to pop and can see
    // from it that nothing more is to be read.
    sRevs.push_back(rev);
    if (rev > CUBETEX_REV) {
        TheDebug.Notify(MakeString("Can't load new CubeTex"));
        return;
    }
    Orv::Object::Load(s);
    s >> mWidth >> mBpp;
    for (FilePath &f : mFiles) {
        s >> f;
        // Queued here and collected in PostLoad, when SetBitmap asks for the loader of the same
        // file.
        if (!TheLoadMgr.CacheMode()) TheLoadMgr.AddLoader(f, true);
    }
}

void RndCubeTex::PostLoad(BinStream &s) {
    // One above the known revision, so an empty list counts as a refused record.
    int rev = CUBETEX_REV + 1;
    if (!sRevs.empty()) {
        rev = sRevs.back();
        sRevs.pop_back();
    }
    if (rev > CUBETEX_REV) return;
    uint8_t hasMips;
    s >> hasMips;
    for (int i = 0; i < kNumFaces; i++) {
        if (TheLoadMgr.CacheMode()) {
            if (!mBitmaps[i].Load(s)) mBitmaps[i].Reset();
        } else if (!mFiles[i].empty()) {
            SetBitmap((CubeFace)i, mFiles[i]);
        }
    }
}

void RndCubeTex::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    if (const RndCubeTex *c = dynamic_cast<const RndCubeTex *>(from)) {
        mWidth = c->mWidth;
        mBpp = c->mBpp;
        mNumMips = c->mNumMips;
        for (int i = 0; i < kNumFaces; i++) {
            mFiles[i] = c->mFiles[i];
            mBitmaps[i].Create(c->mBitmaps[i], c->mBitmaps[i].Bpp(), c->mBitmaps[i].Order(), nullptr);
        }
    }
    // Runs for a source of another class too, so the back end's form is built or dropped according
    // to the faces held now.
    Update();
}

DataNode RndCubeTex::Handle(DataArray *msg, bool warn) {
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool RndCubeTex::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    // The names follow the order of CubeFace, because the index found is cast to a face.
    static Symbol faces[kNumFaces] = {"right", "left", "top", "bottom", "front", "back"};
    Symbol name = path->Sym(0);
    for (int i = 0; i < kNumFaces; i++) {
        if (name != faces[i]) continue;
        if (op == kPropSet) {
            SetBitmap((CubeFace)i, FilePath(FilePath::sRoot.c_str(), val.Str()));
        } else {
            val = DataNode(mFiles[i].c_str());
        }
        return true;
    }
    return Orv::Object::SyncProperty(path, val, op);
}
