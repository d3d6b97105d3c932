#pragma once
#include "math/Mtx.h"
#include "obj/Object.h"
#include "utl/FilePath.h"
#include "utl/KeylessHash.h"
#include "utl/StlAlloc.h"
#include "utl/StringTable.h"
#include "utl/SymbolHashBytes.h"
#include <vector>

class DirLoader;
class ObjectDir;

// What the scene-file loader supplies once it exists. Until it installs these, directories live
// in memory only: nothing is loaded from or saved to a file.
struct DirLoaderHooks {
    // Starts loading or sharing a directory file for a handle; null when none can be had (the
    // loader makes the reports).
    DirLoader *(*loadFile)(const FilePath &path);
    bool (*isLoaded)(DirLoader *loader);
    // Runs the load to its end; the directory it made, or null.
    ObjectDir *(*finish)(DirLoader *loader);
    void (*destroy)(DirLoader *loader);
    const char *(*fileName)(DirLoader *loader);
    // Loads a file's objects into an existing directory, from `stream` when given (an inline
    // proxy, read ahead of the enclosing loader); `wait` runs it to its end.
    void (*loadInto)(const FilePath &path, ObjectDir *dir, BinStream *stream, bool wait);
    // Waits for the loader of a path, if there is one.
    void (*waitFor)(const FilePath &path);
    // Synchronous load of a whole file; null when it failed.
    ObjectDir *(*loadObjects)(const FilePath &path);
    bool (*saveObjects)(const char *path, ObjectDir *dir);
    void (*saveObjectsTo)(BinStream &stream, ObjectDir *dir);
    // The load manager's cache mode.
    bool (*cacheMode)();
};
extern DirLoaderHooks gDirLoaderHooks;

// A directory loaded from a scene file of its own, shared by every handle that names that file
// and deleted when the last reference from outside it goes.
template <class T> class ObjDirPtr : public ObjRef {
public:
    ObjDirPtr() : mDir(nullptr), mLoader(nullptr) {}
    // A copy shares the directory; a pending load stays with the original.
    ObjDirPtr(const ObjDirPtr &p) : mDir(nullptr), mLoader(nullptr) { *this = p.mDir; }
    virtual ~ObjDirPtr() { ReleaseHeld(); }

    ObjDirPtr &operator=(const ObjDirPtr &p) { return *this = p.mDir; }
    ObjDirPtr &operator=(T *dir) {
        if (dir != mDir || !dir) {
            ReleaseHeld();
            mDir = dir;
            if (dir) static_cast<Orv::Object *>(dir)->AddRef(this);
        }
        return *this;
    }

    operator T *() const { return mDir; }
    T *operator->() const {
        ORV_ASSERT(mDir);
        return mDir;
    }
    DirLoader *Loader() const { return mLoader; }

    void LoadFile(const FilePath &path, bool async) {
        ReleaseHeld();
        if (gDirLoaderHooks.loadFile) {
            mLoader = gDirLoaderHooks.loadFile(path);
        } else if (!path.empty()) {
            DebugNotify(MakeString("Couldn't load %s", path.c_str()));
        }
        if (!async) PostLoad();
    }

    void PostLoad() {
        if (!mLoader) return;
        ObjectDir *loaded = gDirLoaderHooks.finish ? gDirLoaderHooks.finish(mLoader) : nullptr;
        T *dir = dynamic_cast<T *>(loaded);
        // The loader belongs to its directory once it has finished.
        mLoader = nullptr;
        if (!dir || dir != mDir) *this = dir;
    }

    virtual Orv::Object *RefOwner() { return nullptr; }
    virtual void Replace(Orv::Object *from, Orv::Object *to) {
        ORV_ASSERT(!to);
        Orv::Object *held = mDir;
        if (!held || held != from) return;
        // The directory is going (or, outside the debug configuration, being replaced): drop
        // it without deleting it.
        from->Release(this);
        mDir = nullptr;
    }

private:
    void ReleaseHeld() {
        if (mLoader) {
            if (gDirLoaderHooks.isLoaded && !gDirLoaderHooks.isLoaded(mLoader) && gDirLoaderHooks.destroy)
                gDirLoaderHooks.destroy(mLoader);
            mLoader = nullptr;
        }
        if (mDir) {
            T *dir = mDir;
            mDir = nullptr;
            static_cast<Orv::Object *>(dir)->Release(this);
            if (!static_cast<Orv::Object *>(dir)->OutsideRefs()) delete dir;
        }
    }

    T *mDir;
    DirLoader *mLoader;
};

// A directory of named objects, with included subdirectories, proxies and viewports.
class ObjectDir : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(ObjectDir)
public:
    struct Entry {
        const char *name;
        Orv::Object *obj;
    };
    struct Viewport {
        Transform mXfm;
    };
    enum InlineDirType {
        kInlineNever = 0,
        kInlineAlways = 1,
        kInlineCached = 2,
    };
    enum ViewportId {
        kPerspective = 0,
        kLeft = 1,
        kRight = 2,
        kTop = 3,
        kBottom = 4,
        kFront = 5,
        kBack = 6,
        kCustom = 7,
        kNumViewports = 8,
    };
    static const int kRev = 16;
    typedef std::vector<ObjDirPtr<ObjectDir>, StlNodeAlloc<ObjDirPtr<ObjectDir>>> SubDirList;
    typedef std::vector<Viewport, StlNodeAlloc<Viewport>> ViewportList;

    ObjectDir();
    virtual ~ObjectDir();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;
    virtual ObjectDir *DataDir() override { return this; }
    virtual void PreLoad(BinStream &s) override;
    virtual void PostLoad(BinStream &s) override;

    // The second interface, for directories that keep lists of their own.
    virtual void SyncObjects();
    virtual void AddedObject(Orv::Object *obj) {}
    virtual void RemovingObject(Orv::Object *obj);
    virtual void PreSave() {}
    virtual void PostSave() {}
    virtual void OldLoadProxies(BinStream &s, int rev);

    // Tagged: a lookup among many similar names reads only the texts whose tags agree.
    typedef KeylessHash<const char *, Entry, KeylessTaggedTextTraits<Entry>> NameHash;
    typedef NameHash::Probe NameProbe;

    void Reserve(int hashSize, int stringBytes);
    Entry *FindEntry(const char *name, bool add) { return FindEntry(name, add, ProbeFor(name)); }
    // With the name's probe worked out before (a lookup followed by naming an object).
    Entry *FindEntry(const char *name, bool add, const NameProbe &probe);
    NameProbe ProbeFor(const char *name) const {
        if (!name || !*name) return NameProbe{0, -1};
        // Measured once, so that the hash takes the table's modulus and the probe keeps the length.
        size_t len = strlen(name);
        if (mHashTable.Size() <= 0 || len >= 0x7FFFFFFF) return mHashTable.ProbeFor(name);
        return ProbeFor(name, (int)len);
    }
    // The same for a name read with its length (name[len] its terminator): neither the hash
    // nor, through the probe, the name's copy scans it for its end. `bytes`, when given, holds
    // the same len bytes where they were read from, for the hash to take: a copy just written
    // is read back only once its stores are done.
    NameProbe ProbeFor(const char *name, int len, const char *bytes = nullptr) const {
        int size = mHashTable.Size();
        int start = len > 0 && size > 0 ? HashStringOfLengthInline(bytes ? bytes : name, (size_t)len, SlotModulus(size)) : -1;
        if (start < 0) return ProbeFor(name);
        NameProbe probe{start, size};
        probe.length = len;
        probe.tag = NameHash::KeyTraits::Tag(bytes ? bytes : name, len);
        return probe;
    }
    // FindEntry without adding, which notes in the probe where naming an absent name puts it.
    Entry *LookUp(const char *name, NameProbe &probe) {
        return name && *name ? mHashTable.FindNoting(name, probe) : nullptr;
    }
    Orv::Object *FindObject(const char *name, bool parentDirs);
    template <class T> T *Find(const char *name, bool parentDirs = false) {
        return dynamic_cast<T *>(FindObject(name, parentDirs));
    }
    // The which-th directory of the subdirectory tree in pre-order, this one being 0.
    ObjectDir *NextSubDir(int &which);
    Viewport &CurViewport();
    void ResetViewports();
    void SetProxyFile(const FilePath &path, bool override);
    const FilePath &ProxyFile() const { return mProxyFile; }
    void DeleteObjects();
    void AddedSubDir(ObjectDir *sub);
    void RemovingSubDir(ObjectDir *sub);
    // Includes a directory held in memory as the last subdirectory.
    void AppendSubDir(ObjectDir *sub);
    void Iterate(DataArray *msg, bool recurse);

    bool IsProxy() const { return Dir() != this; }
    bool InlineProxy() const;
    int InlineProxyType() const { return mInlineProxyType; }
    SubDirList &SubDirs() { return mSubDirs; }
    ViewportList &Viewports() { return mViewports; }
    int CurViewportIndex() const { return mCurViewport; }
    void SetCurViewportIndex(int i) { mCurViewport = i; }
    Orv::Object *NamedObject() const { return mNamedObject; }
    void SetNamedObject(Orv::Object *obj) { mNamedObject = obj; }
    Orv::Object *CurCam() const { return mCurCam; }
    void SetCurCam(Orv::Object *cam) { mCurCam = cam; }
    DirLoader *Loader() const { return mLoader; }
    void SetLoader(DirLoader *loader) { mLoader = loader; }
    // The file of the loader filling this directory now, or null.
    const char *LoadingFile() const;
    // The file this directory was loaded from; empty without a loader.
    const char *LoaderFile() const;
    NameHash &HashTable() { return mHashTable; }
    StringTable &Strings() { return mStringTable; }

    static void Init();
    static void Terminate();
    static ObjectDir *sMainDir;

private:
    void LoadProxy(BinStream *stream, bool wait);
    void ReadSubDirs(BinStream &s);
    void StartSubDirLoads();
    ObjectDir *SubDirOf(int &which, std::vector<ObjectDir *> &path);
    Orv::Object *FindInTree(const char *name, std::vector<ObjectDir *> &path);
    static void CheckForDuplicates();

    NameHash mHashTable;
    // The table size's modulus for hashing names, worked out again whenever the size changes.
    const TextHash::Modulus &SlotModulus(int size) const {
        if (mSlotModulus.mN != (uint64_t)size) mSlotModulus = TextHash::Modulus((uint64_t)size);
        return mSlotModulus;
    }
    mutable TextHash::Modulus mSlotModulus;
    StringTable mStringTable;
    FilePath mProxyFile;
    bool mProxyOverride;
    int mInlineProxyType;
    DirLoader *mLoader;
    SubDirList mSubDirs;
    ViewportList mViewports;
    int mCurViewport;
    Orv::Object *mNamedObject;
    Orv::Object *mCurCam;
};

inline const char *KeylessHashKey(const ObjectDir::Entry &e) { return e.name; }

// Subdirectory paths read by the latest directory record (also filled by replace_subdirs).
extern std::vector<FilePath> gPaths;
// The directory whose SyncProperty runs.
extern ObjectDir *gDir;
// Set while a loader reads a proxy file's own directory record into an existing directory.
extern bool gLoadingProxy;

// The directory in which script names are looked up: the current object's data directory, or
// the main directory.
ObjectDir *DataCurrentDir();

bool PropSyncSubDirs(ObjectDir::SubDirList &v, DataNode &val, DataArray *prop, int i, PropOp op);
