// The directory record of scene files: its viewports, proxy, subdirectories and named objects.
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

namespace {

// Far beyond what any directory holds; a larger count means a corrupt record.
const int kMaxViewports = 64;
const int kMaxSubDirs = 4096;
// These two bound the reservation PreLoad makes for revisions up to 2: 1,048,576 names and
// 16,777,216 bytes of text.
const int kMaxNames = 0x100000;
const int kMaxNameBytes = 0x1000000;

// Twelve values: three matrix rows, then the translation. ReadTransform must keep the same order.
void WriteTransform(BinStream &s, const Transform &t) {
    for (int r = 0; r < 3; r++) s << t.m[r].x << t.m[r].y << t.m[r].z;
    s << t.v.x << t.v.y << t.v.z;
}

void ReadTransform(BinStream &s, Transform &t) {
    for (int r = 0; r < 3; r++) s >> t.m[r].x >> t.m[r].y >> t.m[r].z;
    s >> t.v.x >> t.v.y >> t.v.z;
}

// Both ends are allowed, so 64 viewports pass and 65 or -1 are reported. The count has already
// been read from the stream by then, and the caller decides what to skip.
bool CountOk(int count, int max, const char *what) {
    if (count >= 0 && count <= max) return true;
    DebugFail(MakeString("Bad %s count %d in directory record", what, count));
    return false;
}

// A null object still writes a string, so the two name slots that PostLoad reads are present in
// the record.
const char *NameOf(Orv::Object *obj) { return obj ? obj->Name() : ""; }

}

// The field order is a contract with the load: PreLoad reads everything up to the inline proxy,
// and PostLoad reads the two names at the end. Paths are written relative to the root, against
// which the load resolves them again.
void ObjectDir::Save(BinStream &s) {
    s << kRev;
    Orv::Object::Save(s);
    s << (int)mViewports.size();
    for (const Viewport &v : mViewports) WriteTransform(s, v.mXfm);
    s << mCurViewport;
    s << FileRelativePath(FilePath::sRoot.c_str(), mProxyFile.c_str());
    s << (int)mSubDirs.size();
    for (ObjDirPtr<ObjectDir> &sub : mSubDirs) {
        ObjectDir *dir = sub;
        // A null entry still writes a path, which keeps the number of strings equal to the count
        // written before the loop.
        s << FileRelativePath(FilePath::sRoot.c_str(), dir ? dir->LoaderFile() : "");
    }
    s << mInlineProxyType;
    // PreLoad makes this same test to decide whether proxy contents follow in the stream, so the
    // two conditions must change together. The inline type is written first because that test
    // depends on it.
    if (InlineProxy() && IsProxy() && !mProxyFile.empty()) {
        if (gDirLoaderHooks.saveObjectsTo) {
            gDirLoaderHooks.saveObjectsTo(s, this);
        } else {
            DebugFail(MakeString("Can't save inline proxy %s", mProxyFile.c_str()));
        }
    }
    s << NameOf(mNamedObject);
    s << NameOf(mCurCam);
}

// The shared list is emptied before the count is checked, so a bad count leaves no paths rather
// than those of an earlier record.
void ObjectDir::ReadSubDirs(BinStream &s) {
    int count;
    s >> count;
    gPaths.clear();
    if (!CountOk(count, kMaxSubDirs, "subdirectory")) return;
    for (int i = 0; i < count; i++) {
        char buf[256];
        s.ReadString(buf, sizeof(buf));
        gPaths.push_back(FilePath(FilePath::sRoot.c_str(), buf));
    }
}

void ObjectDir::StartSubDirLoads() {
    // A copy: a load that starts may read another record, which refills the shared list.
    std::vector<FilePath> paths = gPaths;
    // Every entry is withdrawn, even one that will be kept, because PostLoad calls AddedSubDir for
    // all of them.
    for (size_t i = 0; i < mSubDirs.size(); i++) RemovingSubDir(mSubDirs[i]);
    if (paths.size() != mSubDirs.size()) {
        mSubDirs.resize(paths.size());
        for (size_t i = 0; i < paths.size(); i++) mSubDirs[i].LoadFile(paths[i], true);
        return;
    }
    // With equal counts, only entries whose file differs are loaded again: a, b against a, c
    // reloads the second. A different count reloads every entry.
    for (size_t i = 0; i < paths.size(); i++) {
        ObjectDir *dir = mSubDirs[i];
        if (paths[i] != (dir ? dir->LoaderFile() : "")) mSubDirs[i].LoadFile(paths[i], true);
    }
}

// Reads the first part of a record, with each field guarded by the revisions that contain it.
// Every call pushes one entry on sRevs, so it must be paired with one PostLoad; records nested
// inside this one must finish their pairs first.
void ObjectDir::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > kRev) {
        DebugNotify("Can't load new ObjectDir");
        // A marker, so the matching PostLoad takes no other record's revision.
        sRevs.push_back(-1);
        return;
    }
    if (rev >= 2) Orv::Object::Load(s);
    if (rev <= 2) {
        int hashSize, stringBytes;
        s >> hashSize >> stringBytes;
        if (CountOk(hashSize, kMaxNames, "name table") && CountOk(stringBytes, kMaxNameBytes, "name byte")) Reserve(hashSize, stringBytes);
    }
    if (rev >= 2) {
        int count;
        s >> count;
        if (CountOk(count, kMaxViewports, "viewport")) {
            mViewports.resize(count);
            for (Viewport &v : mViewports) ReadTransform(s, v.mXfm);
        }
        s >> mCurViewport;
        // Revision 3 indices at or above kNumViewports - 1 become kNumViewports - 2, so such a
        // record cannot select the last slot.
        if (rev == 3 && mCurViewport >= kNumViewports - 1) mCurViewport = kNumViewports - 2;
    }
    if (rev >= 13) {
        char buf[256];
        s.ReadString(buf, sizeof(buf));
        FilePath path(FilePath::sRoot.c_str(), buf);
        // While a proxy is loading, or an override is pending, the path in the record is read but
        // not taken. A path equal to the current one sets the override, which makes PostLoad skip
        // loading the separate proxy file; a different path replaces the current one.
        if (gLoadingProxy || mProxyOverride) {
            mProxyOverride = false;
        } else if (path == mProxyFile) {
            mProxyOverride = true;
        } else {
            mProxyFile = path;
            mProxyOverride = false;
        }
    }
    if (rev >= 2 && rev <= 10) {
        char buf[128];
        s.ReadString(buf, sizeof(buf));
        mNamedObject = FindObject(buf, false);
    }
    if (rev >= 4 && rev <= 10) {
        char buf[128];
        s.ReadString(buf, sizeof(buf));
        mCurCam = FindObject(buf, false);
        // The custom viewport needs a camera, so without one the selection falls back to the first
        // viewport.
        if (!mCurCam && mCurViewport == kCustom) mCurViewport = 0;
    }
    if (rev == 5) {
        char buf[128];
        // The string is not used, but it must be read to bring the stream to the next field.
        s.ReadString(buf, sizeof(buf));
    }
    if (rev >= 3) ReadSubDirs(s);
    if (rev == 12 || rev == 13) OldLoadProxies(s, rev);
    {
        // Built once and kept for the life of the program.
        static DataArray *sChangeProxies = [] {
            DataArray *a = new DataArray(2);
            a->Node(1) = DataNode(Symbol("change_proxies"));
            return a;
        }();
        // The qualified call bypasses ObjectDir::Handle and reaches the type definition's handler.
        // It runs after the paths are read and before their loads start, so a handler that sends
        // replace_subdirs still changes what is loaded.
        Orv::Object::Handle(sChangeProxies, false);
    }
    if (rev >= 3) StartSubDirLoads();
    if (rev == 15) {
        unsigned char b;
        s >> b;
        if (!gLoadingProxy) mInlineProxyType = b ? kInlineAlways : kInlineNever;
    } else if (rev >= 16) {
        int type;
        s >> type;
        // The type is read even when it is not stored, to keep the stream in step; a proxy being
        // loaded does not change the directory's own setting.
        if (!gLoadingProxy) mInlineProxyType = type;
    }
    // Inline contents sit at this point of the stream and must be consumed now. A proxy in its own
    // file waits for PostLoad, which passes no stream.
    if (InlineProxy() && IsProxy() && !mProxyFile.empty()) {
        DeleteObjects();
        LoadProxy(&s, false);
    }
    sRevs.push_back(rev);
}

// Takes the revision pushed by the matching PreLoad. With an empty stack or the -1 marker it
// returns without reading anything.
void ObjectDir::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    int rev = sRevs.back();
    sRevs.pop_back();
    if (rev < 0) return;
    for (size_t i = 0; i < mSubDirs.size(); i++) mSubDirs[i].PostLoad();
    // A second loop, so every subdirectory has finished loading before the first is added. The
    // name lookups below come after both.
    for (size_t i = 0; i < mSubDirs.size(); i++) AddedSubDir(mSubDirs[i]);
    if (rev >= 11) {
        char buf[128];
        s.ReadString(buf, sizeof(buf));
        mNamedObject = FindObject(buf, false);
        s.ReadString(buf, sizeof(buf));
        mCurCam = FindObject(buf, false);
        if (!mCurCam && mCurViewport == kCustom) mCurViewport = 0;
    }
    if (mProxyOverride) {
        mProxyOverride = false;
    } else if (!mProxyFile.empty() && IsProxy() && !InlineProxy()) {
        DeleteObjects();
        LoadProxy(nullptr, false);
    }
}

void ObjectDir::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
    if (IsProxy() && !mProxyFile.empty() && gDirLoaderHooks.waitFor) gDirLoaderHooks.waitFor(mProxyFile);
}
