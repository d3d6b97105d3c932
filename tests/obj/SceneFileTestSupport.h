#pragma once
// Shared by the scene-file tests: classes whose records hold references, a configuration that
// declares them, a scratch folder as the data root, and a writer of scene-file images of any
// revision, built field by field from the record layouts.
#include "ObjectTestSupport.h"
#include "obj/DirLoader.h"
#include "obj/ObjStream.h"
#include "os/File.h"
#include "utl/ChunkStream.h"
#include "obj/LoadMgr.h"
#include "utl/MemStream.h"
#include <fstream>
#include <iterator>

inline const char *kSceneTestConfig = R"(
(system (main_dir 50 2048))
(objects
   (Object (types))
   (ObjectDir (types))
   (SceneObj (superclasses Object) (types))
   (SceneLeaf (superclasses SceneObj) (types))
   (WorldFx (superclasses Object) (types))
   (BandSlider (superclasses Object) (types))
   (Group (superclasses Object) (types)))
)";

// A record of a number, a symbol, a reference and a list of references. Its revision goes
// from PreLoad to PostLoad on the revision stack.
class SceneObj : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(SceneObj)
public:
    static constexpr int kRev = 3;
    SceneObj() : mValue(0), mRef(this), mList(this, ObjPtrList<Orv::Object>::kNullDeleted), mReadRev(-1) {}
    virtual void Save(BinStream &s) {
        s << kRev;
        Orv::Object::Save(s);
        s << mValue << mTag << mRef << mList;
    }
    virtual void PreLoad(BinStream &s) {
        int rev;
        s >> rev;
        Orv::Object::Load(s);
        s >> mValue >> mTag;
        sRevs.push_back(rev);
    }
    virtual void PostLoad(BinStream &s) {
        mReadRev = sRevs.back();
        sRevs.pop_back();
        s >> mRef >> mList;
    }
    int mValue;
    Symbol mTag;
    ObjPtr<Orv::Object> mRef;
    ObjPtrList<Orv::Object> mList;
    int mReadRev;
};

class SceneLeaf : public SceneObj {
    ORV_DECLARE_OBJECT(SceneLeaf)
};

// Classes that old files name by their former names.
class WorldFx : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(WorldFx)
};
class BandSlider : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(BandSlider)
};
class Group : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(Group)
};

// Writes scene-file images field by field.
class SceneImage {
public:
    SceneImage &Int(int v) {
        mS << v;
        return *this;
    }
    SceneImage &Str(const char *text) {
        mS << text;
        return *this;
    }
    SceneImage &Byte(unsigned char b) {
        mS << b;
        return *this;
    }
    SceneImage &Dead() {
        mS << (unsigned char)0xAD << (unsigned char)0xDE << (unsigned char)0xAD << (unsigned char)0xDE;
        return *this;
    }
    // The common object header: revision 0, no type, no stored properties.
    SceneImage &ObjectHeader() { return Int(0).Str("").Byte(0); }
    // A SceneObj record, its separator included.
    SceneImage &SceneRecord(int value, const char *tag, const char *ref) {
        return Int(SceneObj::kRev).ObjectHeader().Int(value).Str(tag).Str(ref).Int(0).Dead();
    }
    // A directory record of revision 16 with nothing in it, no separator.
    SceneImage &DirRecord16() { return Int(16).ObjectHeader().Int(0).Int(0).Str("").Int(0).Int(0).Str("").Str(""); }
    SceneImage &Bytes(const std::string &b) {
        mS.Write(b.data(), (int)b.size());
        return *this;
    }
    std::string Get() const { return std::string(mS.Buffer(), mS.BufferSize()); }

private:
    MemStream mS;
};

// Each test gets an empty scratch folder as its working folder and data root.
class SceneTest : public ObjectTest {
protected:
    void SetUp() override {
        mScratch.reset(new ScratchDir("scene"));
        ObjectTest::SetUp();
        UseConfig(kSceneTestConfig);
        TheLoadMgr.Init();
        Orv::Object::RegisterFactory(SceneObj::StaticClassName(), SceneObj::NewObject);
        Orv::Object::RegisterFactory(SceneLeaf::StaticClassName(), SceneLeaf::NewObject);
        Orv::Object::RegisterFactory(WorldFx::StaticClassName(), WorldFx::NewObject);
        Orv::Object::RegisterFactory(BandSlider::StaticClassName(), BandSlider::NewObject);
        Orv::Object::RegisterFactory(Group::StaticClassName(), Group::NewObject);
        mRevs = Orv::Object::sRevs.size();
        mOldRoot = FilePath::sRoot;
        FilePath::sRoot = FileRoot();
        mOldModal = TheDebug.SetModalCallback(RecordModal);
        Notes().clear();
    }
    void TearDown() override {
        TheDebug.SetModalCallback(mOldModal);
        EXPECT_EQ(Orv::Object::sRevs.size(), mRevs) << "the revision stack is unbalanced";
        Orv::Object::sRevs.resize(mRevs);
        for (ObjectDir *d : mDirs) delete d;
        mDirs.clear();
        ObjectTest::TearDown();
        TheLoadMgr.SetCacheMode(false);
        EXPECT_TRUE(TheLoadMgr.Loading().empty());
        FilePath::sRoot = mOldRoot;
        mScratch.reset();
    }

    // Notifications and failures reported since the test began.
    static std::vector<std::string> &Notes() {
        static std::vector<std::string> sNotes;
        return sNotes;
    }
    static void RecordModal(bool &fail, char *text) { Notes().push_back(text); }
    bool Noted(const std::string &text) const {
        for (const std::string &n : Notes()) {
            if (n.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // A directory of its own, deleted at the end of the test.
    ObjectDir *NewDir(const char *name) {
        ObjectDir *dir = new ObjectDir;
        dir->SetName(name, dir);
        mDirs.push_back(dir);
        return dir;
    }
    // A loaded directory the test deletes at its end.
    ObjectDir *Keep(ObjectDir *dir) {
        if (dir) mDirs.push_back(dir);
        return dir;
    }
    template <class T> T *MakeIn(const char *name, ObjectDir *dir) {
        T *obj = new T;
        obj->SetName(name, dir);
        return obj;
    }
    ObjectDir *Load(const char *path) { return Keep(DirLoader::LoadObjects(FilePath(path), nullptr, nullptr)); }

    void WriteFile(const std::string &name, const std::string &bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The uncompressed bytes of a scene file.
    std::string Inflated(const std::string &name) {
        ChunkStream cs(name.c_str(), ChunkStream::kRead, 0x10000, true, true);
        std::string out;
        for (int guard = 0; guard < 100000; guard++) {
            if (cs.Eof()) {
                if (cs.Ended()) break;
                continue;
            }
            std::string part(cs.ChunkBytesLeft(), 0);
            cs.Read(&part[0], (int)part.size());
            out += part;
        }
        return out;
    }

    std::unique_ptr<ScratchDir> mScratch;
    std::vector<ObjectDir *> mDirs;
    size_t mRevs;
    FilePath mOldRoot;
    Debug::ModalCallbackFunc *mOldModal;
};
