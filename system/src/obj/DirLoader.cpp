// Reading scene files: the loader's steps, run under the load manager's per-frame budget.
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/BinStreamOps.h"
#include "utl/ChunkStream.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cstdint>
#include <cstring>

namespace {

const int kNameSize = 128;
const int kPathSize = 256;
// Each listed object takes its class and its name, an int32 length apiece at least.
const int kObjectEntryBytes = 8;

// How many objects ahead of the one whose record is read the loader asks for memory.
const size_t kPrefetchAhead = 8;

// The separator after every record.
const unsigned char kDeadBytes[4] = {0xAD, 0xDE, 0xAD, 0xDE};

// Whether two short texts are equal, compared inline: a run's class names are.
inline bool SameText(const char *a, const char *b) {
    for (; *a == *b; a++, b++)
        if (!*a) return true;
    return false;
}

class LoadingProxyScope {
public:
    explicit LoadingProxyScope(bool proxy) : mOld(gLoadingProxy) { gLoadingProxy = proxy; }
    ~LoadingProxyScope() { gLoadingProxy = mOld; }

private:
    bool mOld;
};

Symbol DefaultDirClass() {
    static Symbol rndDir("RndDir"), objectDir("ObjectDir");
    return Orv::Object::RegisteredFactory(rndDir) ? rndDir : objectDir;
}

struct ClassRename {
    int rev;
    const char *from;
    const char *to;
};

const ClassRename kRenames[] = {
    {24, "BandFx", "WorldFx"},           {22, "Slider", "BandSlider"},
    {21, "TextEntry", "BandTextEntry"},  {20, "Placer", "BandPlacer"},
    {19, "ButtonEx", "BandButton"},      {19, "LabelEx", "BandLabel"},
    {19, "PictureEx", "BandPicture"},    {18, "UIPanel", "PanelDir"},
    {16, "WorldInstance", "WorldObject"}, {15, "View", "Group"},
};

}

void DirLoader::ObjectList::Replace(Orv::Object *from, Orv::Object *to) {
    for (size_t i = mNext; i < mObjs.size(); i++) {
        if (mObjs[i] != from) continue;
        from->Release(this);
        mObjs[i] = to;
        if (to) to->AddRef(this);
    }
}

void DirLoader::ObjectList::push_back(Orv::Object *obj) {
    mObjs.push_back(obj);
    if (obj) obj->AddRef(this);
}

void DirLoader::ObjectList::pop_front() {
    ORV_ASSERT(!empty());
    if (empty()) return;
    Orv::Object *obj = mObjs[mNext++];
    if (obj) obj->Release(this);
    if (empty()) {
        mObjs.clear();
        mNext = 0;
    }
}

void DirLoader::ObjectList::clear() {
    for (size_t i = mNext; i < mObjs.size(); i++)
        if (mObjs[i]) mObjs[i]->Release(this);
    std::vector<Orv::Object *>().swap(mObjs);
    mNext = 0;
}

DirLoader::DirLoader(const FilePath &file, bool front, Callback *cb, BinStream *stream, ObjectDir *dir)
    : Loader(file, front), mState(&DirLoader::OpenFile), mOwnStream(false), mStream(stream),
      mChunks(dynamic_cast<ChunkStream *>(stream)), mRev(0),
      mCounter(0), mCallback(cb), mDir(dir),
      mPreLoaded(false), mLoadDirRecord(true), mDeleteSelf(false), mProxyName(nullptr), mProxyNamed(false), mProxyOwner(nullptr),
      mDeleted(nullptr), mPolling(false) {
    if (dir) {
        mDeleteSelf = true;
        mProxyName = dir->Name();
        mProxyNamed = mProxyName && *mProxyName;
        mProxyOwner = dir->Dir();
        dir->SetLoader(this);
    }
}

DirLoader::~DirLoader() {
    if (mDeleted) *mDeleted = true;
    mDeleteSelf = false;
    // A directory that no longer names this loader is the one deleting it: leave it alone.
    if (mDir && mDir->Loader() != this) mDir = nullptr;
    if (mState != &DirLoader::DoneLoading) Cleanup(nullptr);
    if (mDir && mDir->Loader() == this) mDir->SetLoader(nullptr);
    mProxyOwner = nullptr;
    mObjects.clear();
}

void *DirLoader::operator new(size_t bytes) { return MemOrPoolAlloc((int)bytes, "DirLoader"); }

void DirLoader::operator delete(void *mem, size_t bytes) { MemOrPoolFree((int)bytes, mem); }

Loader *DirLoader::New(const FilePath &file, bool front) { return new DirLoader(file, front, nullptr, nullptr, nullptr); }

bool DirLoader::IsLoaded() { return mState == &DirLoader::DoneLoading; }

ObjectDir *DirLoader::Dir() {
    ORV_ASSERT(IsLoaded());
    return IsLoaded() ? mDir : nullptr;
}

Symbol DirLoader::FixClassName(Symbol cls) {
    for (const ClassRename &r : kRenames) {
        if (mRev < r.rev && strcmp(cls.Str(), r.from) == 0) return Symbol(r.to);
    }
    return cls;
}

bool DirLoader::IsHead() const { return TheLoadMgr.LoadingHead() == this; }

void DirLoader::RunSteps(const bool &deleted) {
    for (;;) {
        if (TheLoadMgr.PeriodUsedUp()) return;
        if (!IsHead()) return;
        if (IsLoaded()) return;
        (this->*mState)();
        if (deleted) return;
    }
}

void DirLoader::PollLoading() {
    if (mPolling) return;
    // Nothing of the loader may be touched once a step has deleted it.
    bool *outer = mDeleted;
    bool deleted = false;
    mDeleted = &deleted;
    mPolling = true;
    try {
        RunSteps(deleted);
    } catch (...) {
        if (!deleted) {
            mPolling = false;
            mDeleted = outer;
        }
        throw;
    }
    if (!deleted) {
        mPolling = false;
        mDeleted = outer;
    }
}

void DirLoader::ReleaseResources() {
    std::vector<Loader *> resources;
    resources.swap(mResources);
    for (Loader *l : resources) {
        // Gone already: a record took it and let it go.
        if (!ListFind(TheLoadMgr.Loaders(), l)) continue;
        DirLoader *dl = dynamic_cast<DirLoader *>(l);
        if (dl && dl->IsLoaded() && dl->mDir) {
            // Its directory owns it; a directory something else still refers to stays.
            ObjectDir *dir = dl->mDir;
            if (dir->Loader() == dl && !dir->OutsideRefs()) delete dir;
            continue;
        }
        FileLoader *fl = dynamic_cast<FileLoader *>(l);
        if (fl && fl->IsLoaded()) MemFree(fl->Buffer());
        delete l;
    }
}

void DirLoader::Cleanup(const char *error) {
    ReleaseResources();
    if (error) {
        if (mError.empty()) mError = error;
        DebugNotify(error);
        if (mCallback) mCallback->FailedLoading(this);
    }
    mObjects.clear();
    if (mOwnStream) {
        // Made in a temporary block, not by new.
        mStream->~BinStream();
        MemFree(mStream);
        mStream = nullptr;
        mChunks = nullptr;
        mOwnStream = false;
    }
    if (mState != &DirLoader::DoneLoading && mDir) {
        if (mDir->Loader() == this) mDir->SetLoader(nullptr);
        if (!mProxyName) {
            ObjectDir *dir = mDir;
            mDir = nullptr;
            delete dir;
        }
    }
    if (mProxyName && mDir && mDir->Dir() == mDir) {
        ObjectDir *owner = mProxyOwner;
        if (mProxyNamed && !owner) {
            // The directory that held the proxy is gone.
            ObjectDir *dir = mDir;
            mDir = nullptr;
            if (dir->Loader() == this) dir->SetLoader(nullptr);
            delete dir;
        } else {
            mDir->SetName(mProxyName, owner);
        }
    }
    mState = &DirLoader::DoneLoading;
    if (mDeleteSelf) delete this;
}

bool DirLoader::WaitForData() {
    if (mStream->WindowHasBytes()) return true;
    for (;;) {
        if (!mStream->Eof()) return true;
        // Any other stream has nothing more to come once it is at its end.
        if (!mChunks || mChunks->Ended()) {
            Cleanup(mStream->Fail() ? MakeString("Could not load: %s", mPath.c_str())
                                    : MakeString("Unexpected end of %s", mPath.c_str()));
            return false;
        }
        if (TheLoadMgr.PeriodUsedUp()) return false;
    }
}

bool DirLoader::StreamFailed() {
    if (!mStream->Fail()) return false;
    Cleanup(MakeString("Could not load: %s", mPath.c_str()));
    return true;
}

bool DirLoader::SkipSeparator(const char *what) {
    if (mStream->SkipWindowBytes(kDeadBytes, 4) || ReadDead(*mStream, mChunks)) return true;
    Cleanup(MakeString("No separator after %s in %s", what, mPath.c_str()));
    return false;
}

bool DirLoader::CountOk(int count, int least, const char *what) {
    int limit = StreamReadLimit(*mStream);
    if (count >= 0 && (long long)count * least <= limit) return true;
    Cleanup(MakeString("Bad %s count %d in %s", what, count, mPath.c_str()));
    return false;
}

inline int DirLoader::ReadName(char *buf, int size) {
    int len = mStream->ReadWindowText(buf, size);
    return len >= 0 ? len : ReadNameThrough(buf, size);
}

int DirLoader::ReadNameThrough(char *buf, int size) {
    int len = 0;
    *mStream >> len;
    buf[0] = 0;
    if (StreamFailed()) return -1;
    if (len < 0 || len >= size || len > StreamReadLimit(*mStream)) {
        Cleanup(MakeString("Bad name length %d in %s", len, mPath.c_str()));
        return -1;
    }
    mStream->Read(buf, len);
    buf[len] = 0;
    return StreamFailed() ? -1 : len;
}

void DirLoader::OpenFile() {
    const char *path = TheLoadMgr.CacheMode() ? CachedPath(mPath.c_str()) : mPath.c_str();
    String file = path;
    if (file.empty()) {
        mRoot = FilePath::sRoot;
    } else {
        mRoot = FileMakePath(FileRoot(), FileGetPath(file.c_str()));
    }
    if (!mStream) {
        void *mem = MemAllocTemp(sizeof(ChunkStream), "ChunkStream");
        try {
            mChunks = new (mem) ChunkStream(file.c_str(), ChunkStream::kRead, 0x10000, true, true);
            mStream = mChunks;
        } catch (...) {
            // The file's name failed inside a try region: the block goes with it.
            MemFree(mem);
            throw;
        }
        mOwnStream = true;
        if (mStream->Fail()) {
            Cleanup(MakeString("Could not load: %s", mPath.c_str()));
            return;
        }
    }
    mState = &DirLoader::LoadHeader;
}

bool DirLoader::SetupDir(Symbol cls) {
    if (mDir) {
        if (mDir->ClassName() != cls) {
            Cleanup(MakeString("Proxy class %s not %s", mDir->ClassName(), cls));
            return false;
        }
        return true;
    }
    Orv::Object *obj = Orv::Object::NewObject(cls);
    mDir = dynamic_cast<ObjectDir *>(obj);
    if (!mDir) {
        delete obj;
        Cleanup(MakeString("%s is no directory class, in %s", cls, mPath.c_str()));
        return false;
    }
    return true;
}

void DirLoader::LoadHeader() {
    if (!WaitForData()) return;
    BinStream &s = *mStream;
    s >> mRev;
    if (mRev < 7) {
        Cleanup(MakeString("Can't load old ObjectDir %s", mPath.c_str()));
        return;
    }
    if (mRev > kRev) {
        Cleanup(MakeString("Can't load new ObjectDir %s", mPath.c_str()));
        return;
    }
    Symbol defaultClass = DefaultDirClass();
    String baseName = FileGetBase(mPath.c_str());
    if (mRev >= 14) {
        char clsName[kNameSize], name[kNameSize];
        if (ReadName(clsName, sizeof(clsName)) < 0 || ReadName(name, sizeof(name)) < 0) return;
        Symbol cls = FixClassName(Symbol(clsName));
        if (!Orv::Object::RegisteredFactory(cls)) {
            DebugNotify(MakeString("%s not registered, defaulting to %s", cls, defaultClass));
            mLoadDirRecord = false;
            cls = defaultClass;
        }
        int hashSize = 0, stringBytes = 0;
        s >> hashSize >> stringBytes;
        if (StreamFailed()) return;
        // Reservations are only room; a table larger than its file could ever fill is corrupt.
        int limit = StreamReadLimit(s) * 8 + 0x1000;
        if (hashSize < 0 || hashSize > limit || stringBytes < 0 || stringBytes > limit) {
            Cleanup(MakeString("Bad name table size in %s", mPath.c_str()));
            return;
        }
        if (!SetupDir(cls)) return;
        mDir->SetLoader(this);
        mDir->Reserve(hashSize + 16 + mDir->HashTable().NumEntries(), stringBytes + 152 + mDir->Strings().UsedSize());
        mDir->SetName(*name ? name : baseName.c_str(), mDir);
    } else if (mRev == 13) {
        char ignored[kNameSize];
        if (ReadName(ignored, sizeof(ignored)) < 0) return;
        if (!SetupDir(Symbol("ObjectDir"))) return;
        mDir->SetLoader(this);
        mDir->SetName(baseName.c_str(), mDir);
        FilePathRootScope root(mRoot.c_str());
        LoadingProxyScope proxy(mProxyName != nullptr);
        mDir->ObjectDir::Load(s);
        if (StreamFailed()) return;
    } else {
        if (!SetupDir(defaultClass)) return;
        mDir->SetLoader(this);
        mDir->SetName(baseName.c_str(), mDir);
    }
    mDir->SetLoader(this);
    int count = 0;
    s >> count;
    if (StreamFailed() || !CountOk(count, kObjectEntryBytes, "object")) return;
    mCounter = count;
    mObjects.reserve(count);
    if (mRev < 14) mDir->Reserve(count * 2, count * 25);
    mState = &DirLoader::CreateObjects;
}

void DirLoader::CreateObjects() {
    BinStream &s = *mStream;
    // Records of one class come in runs: its symbol, and whether it can be made, are looked up
    // once a run.
    char lastClsName[kNameSize] = "";
    Symbol lastCls;
    bool lastRegistered = false;
    Orv::Object::FactoryFunc *lastCreator = nullptr;
    // The last class text as the stream holds it, its length first: a record whose class text
    // lies in the read window byte for byte the same is of the same class, and passed over.
    unsigned char lastClsBytes[4 + kNameSize];
    int lastClsSize = 0;
    while (mCounter > 0) {
        mCounter--;
        char name[kNameSize];
        if (lastClsSize == 0 || !mStream->SkipWindowBytes(lastClsBytes, lastClsSize)) {
            char clsName[kNameSize];
            int clsLen = ReadName(clsName, sizeof(clsName));
            if (clsLen < 0) return;
            if (lastCls.Null() || !SameText(clsName, lastClsName)) {
                lastCls = FixClassName(Symbol(clsName));
                lastRegistered = Orv::Object::RegisteredFactory(lastCls);
                lastCreator = Orv::Object::Factory(lastCls);
                strcpy(lastClsName, clsName);
            }
            uint32_t len = (uint32_t)clsLen;
            for (int i = 0; i < 4; i++) lastClsBytes[i] = (unsigned char)(len >> (8 * (mStream->LittleEndian() ? i : 3 - i)));
            memcpy(lastClsBytes + 4, clsName, len);
            lastClsSize = 4 + clsLen;
        }
        // A name read from the window is hashed where it lies there, just behind the read.
        const char *nameBytes = nullptr;
        int nameLen = mStream->ReadWindowText(name, sizeof(name));
        if (nameLen >= 0) {
            nameBytes = mStream->WindowAt() - nameLen;
        } else {
            nameLen = ReadNameThrough(name, sizeof(name));
            if (nameLen < 0) return;
        }
        Symbol cls = lastCls;
        if (mRev == 7) {
            char dropped;
            s >> dropped;
            if (StreamFailed()) return;
        }
        // ReadName has checked the stream for the names.
        Orv::Object *obj = nullptr;
        // The name is hashed and looked up once, for the check and the naming both.
        ObjectDir::NameProbe probe = mDir->ProbeFor(name, nameLen, nameBytes);
        if (!lastRegistered) {
            DebugNotify(MakeString("Can't make %s", cls));
        } else if (!*name) {
            DebugNotify(MakeString("Unnamed %s in %s", cls, mPath.c_str()));
        } else if (ObjectDir::Entry *e = mDir->LookUp(name, probe); e && e->obj) {
            // Naming it would take the entry of an object already there.
            DebugNotify(MakeString("%s listed twice in %s", name, mPath.c_str()));
        } else {
            // A class registered without a creator fails as NewObject fails it.
            obj = lastCreator ? lastCreator() : Orv::Object::NewObject(cls);
            if (mRev == 22 && dynamic_cast<ObjectDir *>(obj)) {
                delete obj;
                obj = nullptr;
            } else if (obj) {
                obj->SetName(name, mDir, probe);
            }
        }
        mObjects.push_back(obj);
        if (TheLoadMgr.PeriodUsedUp()) return;
    }
    if (mRev < 17) {
        int count = 0;
        s >> count;
        if (StreamFailed() || !CountOk(count, 4, "resource")) return;
        mCounter = count;
        mState = &DirLoader::LoadResources;
    } else {
        mState = &DirLoader::LoadDir;
    }
}

void DirLoader::LoadResources() {
    if (mCounter > 0) {
        mCounter--;
        FilePathRootScope root(mRoot.c_str());
        char buf[kPathSize];
        if (ReadName(buf, sizeof(buf)) < 0) return;
        if (*buf) {
            FilePath path(FilePath::sRoot.c_str(), buf);
            // A file already loaded or loading (this one, say) is not queued again.
            if (SceneDataPathOk(path.c_str()) && !TheLoadMgr.GetLoader(path, false)) {
                if (Loader *l = TheLoadMgr.AddLoader(path, true)) mResources.push_back(l);
            }
        }
        return;
    }
    mState = mRev >= 14 ? &DirLoader::LoadDir : &DirLoader::LoadObjs;
}

void DirLoader::LoadDir() {
    if (mLoadDirRecord) {
        if (!mPreLoaded && !WaitForData()) return;
        FilePathRootScope root(mRoot.c_str());
        LoadingProxyScope proxy(mProxyName != nullptr);
        if (!mPreLoaded) {
            mDir->PreLoad(*mStream);
            mPreLoaded = true;
        }
        if (!IsHead()) return;
        mDir->PostLoad(*mStream);
        mPreLoaded = false;
    }
    if (!mLoadDirRecord && !WaitForData()) return;
    if (StreamFailed() || !SkipSeparator(mDir->Name())) return;
    mState = &DirLoader::LoadObjs;
}

void DirLoader::LoadObjs() {
    FilePathRootScope root(mRoot.c_str());
    while (!mObjects.empty()) {
        // WaitForData's first test, inline: the window nearly always holds the next record.
        if (!mPreLoaded && !mStream->WindowHasBytes() && !WaitForData()) return;
        Orv::Object *obj = mObjects.front();
        mObjects.PrefetchAhead(kPrefetchAhead);
        if (obj) {
            if (!mPreLoaded) {
                obj->PreLoad(*mStream);
                mPreLoaded = true;
            }
            if (!IsHead()) return;
            obj->PostLoad(*mStream);
            mPreLoaded = false;
            // A record may delete its own object (an old shader read into a material): the
            // list drops it, and nothing here touches it again.
            obj = mObjects.front();
        }
        const char *what = obj ? obj->Name() : "a skipped record";
        // The separator right after the record, passed over inline as SkipSeparator would.
        if (StreamFailed() || !(mStream->SkipWindowBytes(kDeadBytes, 4) || SkipSeparator(what))) return;
        mObjects.pop_front();
        if (TheLoadMgr.PeriodUsedUp()) return;
    }
    if (!IsHead()) return;
    mDir->SyncObjects();
    mState = &DirLoader::DoneLoading;
    bool deleted = false;
    bool *outer = mDeleted;
    mDeleted = &deleted;
    Cleanup(nullptr);
    if (deleted) {
        if (outer) *outer = true;
        return;
    }
    mDeleted = outer;
    if (IsHead() && mCallback) mCallback->FinishLoading(this);
}

ObjectDir *DirLoader::LoadObjects(const FilePath &file, Callback *cb, BinStream *stream) {
    SceneRootScope trusted(file.c_str());
    DirLoader loader(file, true, cb, stream, nullptr);
    TheLoadMgr.PollUntilLoaded(&loader);
    return loader.IsLoaded() ? loader.Dir() : nullptr;
}

Symbol DirLoader::GetDirClass(const char *file) {
    ChunkStream s(file, ChunkStream::kRead, 0x10000, true, true);
    if (s.Fail()) return Symbol();
    while (s.Eof()) {
        if (s.Ended()) return Symbol();
    }
    int rev = 0;
    int len = 0;
    if (s.ChunkBytesLeft() < 8) return Symbol();
    s >> rev >> len;
    if (rev < 13 || len < 0 || len >= kNameSize * 4 || len > s.ChunkBytesLeft()) return Symbol();
    char buf[kNameSize * 4];
    s.Read(buf, len);
    buf[len] = 0;
    return Symbol(buf);
}

const char *CachedPath(const char *file) {
    // Each path function keeps its own buffer, so the two results can be used together.
    return MakeString("%s/gen/%s.pexa_%s", FileGetPath(file), FileGetBase(file),
                      PlatformSymbol(TheLoadMgr.GetPlatform()));
}

bool ReadDead(BinStream &s) { return ReadDead(s, dynamic_cast<ChunkStream *>(&s)); }

bool ReadDead(BinStream &s, ChunkStream *cs) {
    // The separator right where a record ends, as it nearly always is.
    if (s.SkipWindowBytes(kDeadBytes, 4)) return true;
    int matched = 0;
    while (matched < 4) {
        // A record never spans chunks: its separator lies in the chunk it ends in.
        int left = cs ? cs->ChunkBytesLeft() : (s.Eof() ? 0 : 1);
        if (left <= 0) return false;
        // No fewer bytes than it takes to finish the match, so none past the separator is read.
        unsigned char buf[4];
        int n = 4 - matched;
        if (n > left) n = left;
        s.Read(buf, n);
        if (s.Fail()) return false;
        for (int i = 0; i < n; i++) {
            unsigned char c = buf[i];
            if (c == kDeadBytes[matched]) {
                matched++;
            } else {
                matched = c == kDeadBytes[0] ? 1 : 0;
            }
        }
    }
    return true;
}
