// The texture record and its older revisions.
#include "render/Tex.h"
#include "obj/LoadMgr.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <cstring>

namespace {

// The suffix before the first '.' of the file's own name.
void InsertSuffix(FilePath &file, const char *suffix) {
    String name(file.c_str());
    const char *slash = strrchr(name.c_str(), '/');
    const char *start = slash ? slash + 1 : name.c_str();
    // Searching from the last slash on keeps a dot in a directory name out of it: "a.b/wall.bmp"
    // with "_tb" becomes "a.b/wall_tb.bmp". Without a dot the suffix goes at the end.
    const char *dot = strchr(start, '.');
    size_t at = dot ? (size_t)(dot - name.c_str()) : name.length();
    String out(name.substr(0, at).c_str());
    out += suffix;
    out += name.c_str() + at;
    file = out.c_str();
}

}

void RndTex::Save(BinStream &s) {
    s << TEX_REV;
    Orv::Object::Save(s);
    s << mWidth << mHeight << mBpp;
    s << mFile;
    s << mMipMapK << (int)mType;
    // The mip count is stored only as a yes or no, the byte PostLoad reads into hasMips.
    s << (uint8_t)(mNumMips > 0 ? 1 : 0);
    if (TheLoadMgr.CacheMode()) mBitmap.Save(s);
}

void RndTex::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void RndTex::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    // Pushed before the check below, so that a refused record still leaves one entry for its
    // PostLoad to pop. PostLoad takes the last entry, so nested records must finish in reverse
    // order.
    sRevs.push_back(rev);
    if (rev > TEX_REV) {
        TheDebug.Notify(MakeString("Can't load new Tex"));
        return;
    }
    if (rev >= 9) Orv::Object::Load(s);
    if (rev == 1) {
        short w, h;
        s >> w >> h;
        mWidth = w;
        mHeight = h;
    } else {
        s >> mWidth >> mHeight;
    }
    s >> mBpp;
    s >> mFile;
    // In cache mode PostLoad reads the bitmap from the stream itself, so the file is not queued.
    if (rev >= 10 && !TheLoadMgr.CacheMode()) TheLoadMgr.AddLoader(mFile, true);
}

void RndTex::PostLoad(BinStream &s) {
    // A PreLoad that refused the record left its revision all the same.
    int rev = TEX_REV + 1;
    if (!sRevs.empty()) {
        rev = sRevs.back();
        sRevs.pop_back();
    }
    if (rev > TEX_REV) return;
    if (rev < 5) {
        int flags;
        s >> flags;
        if (rev == 1 || rev == 2) {
            uint8_t unused;
            s >> unused;
        }
        // Only the first matching bit acts: flags 0x12 gives "_tb" and never reaches the test for
        // 0x10.
        if (flags && !mFile.empty()) {
            if (flags & 1) TheDebug.Notify(MakeString("%s: kTransparentWhite no longer supported", Name()));
            else if (flags & 2) InsertSuffix(mFile, "_tb");
            else if (flags & 0x10) InsertSuffix(mFile, "_ga");
            else if (flags & 0x20) InsertSuffix(mFile, "_gw");
            else if (flags & 0x40) TheDebug.Notify(MakeString("%s: kCubeMap no longer supported", Name()));
        }
    }
    if (rev >= 4 && rev <= 7) {
        int k;
        s >> k;
        // These revisions store the value in sixteenths, so a k of 8 becomes 0.5.
        mMipMapK = k * 0.0625f;
    } else if (rev >= 8) {
        s >> mMipMapK;
    }
    if (rev >= 7) {
        int type;
        s >> type;
        mType = (Type)type;
    } else if (rev == 6) {
        static const Type kTypes[] = {kRegular, kRendered, kMovie, kFrameBuffer, (Type)24};
        int i;
        s >> i;
        // An index off the table keeps the type.
        if (i >= 0 && i < 5) mType = kTypes[i];
    } else if (rev == 5) {
        uint8_t rendered;
        s >> rendered;
        mType = rendered ? kRendered : kRegular;
    }
    bool hasMips = false;
    if (rev >= 8) {
        uint8_t b;
        s >> b;
        hasMips = b != 0;
    }
    if (TheLoadMgr.CacheMode()) {
        PresyncBitmap();
        // After a failed read the bitmap is reset, and the mip count below is taken from that
        // reset bitmap.
        if (!mBitmap.Load(s)) mBitmap.Reset();
        mNumMips = mBitmap.NumMips();
        SyncBitmap();
    } else if (!mFile.empty() && mType == kRegular) {
        SetBitmap(mFile);
    } else {
        SetBitmap(mWidth, mHeight, mBpp, mType, hasMips);
    }
}
