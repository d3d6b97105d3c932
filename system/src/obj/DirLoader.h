#pragma once
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "utl/FilePath.h"
#include "obj/Loader.h"
#include "utl/Symbol.h"
#include <cstddef>
#include <cstdint>
#include <vector>

class BinStream;
class ChunkStream;
class ObjectDir;

// The load manager's loader for scene files: reads a directory and its objects step by step
// under the per-frame budget. Also loads a file into an existing directory (a proxy), and
// reads from a stream it is given (an inline proxy inside another scene file).
class DirLoader : public Loader {
public:
    static constexpr int kRev = 24;
    static constexpr unsigned int kSeparator = 0xDEADDEAD;

    // Told when a load finishes or fails.
    class Callback {
    public:
        virtual ~Callback() {}
        virtual void FinishLoading(DirLoader *loader) = 0;
        virtual void FailedLoading(DirLoader *loader) = 0;
    };

    DirLoader(const FilePath &file, bool front, Callback *cb, BinStream *stream, ObjectDir *dir);
    virtual ~DirLoader();
    virtual bool IsLoaded();
    virtual void PollLoading();

    // The loaded directory; null when the load failed.
    ObjectDir *Dir();
    Symbol FixClassName(Symbol cls);
    // The text of the report that ended a failed load; empty otherwise.
    const char *Error() const { return mError.c_str(); }

    static void *operator new(size_t bytes);
    static void operator delete(void *mem, size_t bytes);

    // The load manager's factory for scene files.
    static Loader *New(const FilePath &file, bool front);
    // Loads a whole file at once; null when it failed. The directory keeps no loader.
    static ObjectDir *LoadObjects(const FilePath &file, Callback *cb, BinStream *stream);
    // The directory class of a file of revision 13 or later; empty when it cannot tell.
    static Symbol GetDirClass(const char *file);
    static void SaveObjects(BinStream &s, ObjectDir *dir);
    // Written to a temporary file renamed into place once every byte is written, so a failed
    // save leaves the previous file whole. False, with a report, when it failed.
    static bool SaveObjects(const char *path, ObjectDir *dir);

private:
    typedef void (DirLoader::*State)();

    // The objects whose records are still to be read, in file order, null for a skipped record.
    // One registration with each object, so one deleted meanwhile reads as null; taken from the
    // front, with room for the whole list claimed at once.
    class ObjectList final : public ObjRef {
    public:
        ObjectList() : mNext(0) {}
        virtual ~ObjectList() { clear(); }
        Orv::Object *RefOwner() override { return nullptr; }
        void Replace(Orv::Object *from, Orv::Object *to) override;

        bool empty() const { return mNext == mObjs.size(); }
        Orv::Object *front() const { return mObjs[mNext]; }
        // Asks for the memory of the object `ahead` places behind the front, so that reading
        // its record does not wait on it: objects made from scattered free nodes are each a miss.
        void PrefetchAhead(size_t ahead) const {
            if (mNext + ahead >= mObjs.size()) return;
            // As a number: a skipped record's entry is null, and a prefetch of any address is
            // harmless.
            uintptr_t obj = (uintptr_t)mObjs[mNext + ahead];
            __builtin_prefetch((const void *)obj, 1);
            __builtin_prefetch((const void *)(obj + 64), 1);
        }
        void reserve(size_t n) { mObjs.reserve(mObjs.size() - mNext + n); }
        void push_back(Orv::Object *obj);
        void pop_front();
        void clear();

    private:
        ObjectList(const ObjectList &) = delete;
        ObjectList &operator=(const ObjectList &) = delete;

        std::vector<Orv::Object *> mObjs;
        // The first entry not yet taken.
        size_t mNext;
    };

    void OpenFile();
    void LoadHeader();
    void CreateObjects();
    void LoadResources();
    void LoadDir();
    void LoadObjs();
    void DoneLoading() {}

    bool SetupDir(Symbol cls);
    // Ends the load; with an error it is reported and the callback told. May delete the loader.
    void Cleanup(const char *error);
    // False while no byte can be read now; a stream that has ended (or failed) ends the load.
    bool WaitForData();
    // Ends the load when the stream failed; true when it did.
    bool StreamFailed();
    // Reads past the separator that ends a record; a missing one ends the load.
    bool SkipSeparator(const char *what);
    bool IsHead() const;
    bool CountOk(int count, int least, const char *what);
    // A name or class of the object list, and its length; one that does not fit ends the load,
    // and gives -1.
    int ReadName(char *buf, int size);
    // ReadName of a name not whole in the read window, with its failures.
    int ReadNameThrough(char *buf, int size);
    // Steps until one must wait; stops at once when one has deleted the loader.
    void RunSteps(const bool &deleted);
    // Lets go of the loaders of an old file's resource list, and of what they loaded unless
    // something else took it meanwhile.
    void ReleaseResources();

    State mState;
    FilePath mRoot;
    bool mOwnStream;
    BinStream *mStream;
    // mStream as a chunk stream, or null: worked out once a stream.
    ChunkStream *mChunks;
    int mRev;
    int mCounter;
    ObjectList mObjects;
    Callback *mCallback;
    ObjectDir *mDir;
    bool mPreLoaded;
    bool mLoadDirRecord;
    bool mDeleteSelf;
    const char *mProxyName;
    // Whether mProxyName was non-empty: once the owner is gone, its name table, which holds
    // the text, is gone too.
    bool mProxyNamed;
    ObjPtr<ObjectDir> mProxyOwner;
    String mError;
    // Set through this when the loader is deleted while one of its steps runs.
    bool *mDeleted;
    // A step is running: polls from inside it do nothing.
    bool mPolling;
    // The loaders queued for an old file's resource list.
    std::vector<Loader *> mResources;
};

// The cache path of a scene file, "%s/gen/%s.pexa_%s" (a MakeString text).
const char *CachedPath(const char *file);
// Reads up to and past the separator AD DE AD DE; false when the data end first (a chunk
// stream is searched to the end of its current chunk only).
bool ReadDead(BinStream &s);
// The same with the stream's chunk stream already known (null for any other stream).
bool ReadDead(BinStream &s, ChunkStream *cs);
// Installs the scene-file loader: the load manager's factories for the scene-file extensions
// and the directory hooks.
void DirLoaderInit();
