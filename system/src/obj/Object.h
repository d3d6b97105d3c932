#pragma once
#include "obj/Data.h"
#include "obj/ObjRef.h"
#include "obj/ObjRefList.h"
#include "obj/TypeProps.h"
#include "utl/StlAlloc.h"
#include "utl/Symbol.h"
#include <list>
#include <map>

class BinStream;
class ObjectDir;
struct KeylessProbe;

// The property operations; one value per call, each a distinct bit.
enum PropOp {
    kPropGet = 1,
    kPropSet = 2,
    kPropInsert = 4,
    kPropRemove = 8,
    kPropSize = 16,
    kPropHandle = 32,
};

namespace Orv {

// The kind of copy every Copy is given.
enum CopyType {
    kCopyFull = 0,
    kCopyInstance = 1,
    kCopyMerge = 2,
};

// The root of nearly every class: a name in a directory, a type from the script configuration
// with per-object values of its properties, script messages, properties by path, the common
// scene-file record, and the list of every reference aimed at it.
class Object : public ObjRef {
public:
    typedef Object *FactoryFunc();
    typedef ObjRefList RefList;

    Object();
    // Allowed only while the source is unnamed, untyped and unreferenced; the copy starts so too.
    Object(const Object &o);
    Object &operator=(const Object &) = delete;
    virtual ~Object();
    // Small objects come from the pools, as other small engine blocks do; the rest from the heap.
    static void *operator new(size_t bytes);
    static void operator delete(void *mem, size_t bytes);

    virtual Object *RefOwner() { return this; }
    virtual void Replace(Object *from, Object *to) {}
    virtual Symbol ClassName() const { return StaticClassName(); }
    virtual void SetType(Symbol type);
    virtual DataNode Handle(DataArray *msg, bool warn);
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op);
    virtual void Save(BinStream &s);
    virtual void Copy(const Object *from, CopyType type);
    virtual void Load(BinStream &s);
    virtual void SetTypeDef(DataArray *def);
    virtual ObjectDir *DataDir();
    virtual void PreLoad(BinStream &s);
    virtual void PostLoad(BinStream &s);

    static Symbol StaticClassName();
    static Object *NewObject() { return new Object; }

    // Factories.
    static void RegisterFactory(Symbol className, FactoryFunc *creator);
    static bool RegisteredFactory(Symbol className);
    // The creator registered for a class; null when there is none.
    static FactoryFunc *Factory(Symbol className);
    static Object *NewObject(Symbol className);
    template <class T> static T *New() { return dynamic_cast<T *>(NewObject(T::StaticClassName())); }

    // Names and directories.
    void SetName(const char *name, ObjectDir *dir);
    // With the name's probe in dir's table, worked out by a lookup just before.
    void SetName(const char *name, ObjectDir *dir, const KeylessProbe &probe);
    void RemoveFromDir();
    const char *Name() const { return mName; }
    ObjectDir *Dir() const { return mDir; }
    // When the object was last named into a directory, against the others: a directory saves
    // its objects in this order, so a scene loaded and saved again keeps its bytes.
    uint64_t NamedOrder() const { return mNamedOrder; }

    // Types.
    DataArray *TypeDef() const { return mTypeDef; }
    Symbol Type() const;
    TypeProps &GetTypeProps() { return mTypeProps; }
    const TypeProps &GetTypeProps() const { return mTypeProps; }

    // Properties by path: the class's SyncProperty first, then the stored type-property values,
    // then the type definition's defaults. Returned nodes may be shared: copy before the next call.
    DataNode *Property(DataArray *path, bool fail = true);
    DataNode *Property(Symbol name, bool fail = true);
    void SetProperty(DataArray *path, const DataNode &val);
    void SetProperty(Symbol name, const DataNode &val);
    void InsertProperty(DataArray *path, const DataNode &val);
    void RemoveProperty(DataArray *path);
    int PropertySize(DataArray *path);
    DataNode HandleProperty(DataArray *path, DataArray *msg, bool fail);

    // References aimed at this object, newest registration first. Inline: every reference
    // made or dropped comes here, a loader's one to each object it makes among them.
    void AddRef(ObjRef *ref) {
        if (ref->RefOwner() == this) return;
        mRefs.push_front(ref);
    }
    void Release(ObjRef *ref) {
        if (ref->RefOwner() == this) return;
        // While this object is deleted, the reference being told has already left the list;
        // any other its owner drops meanwhile must leave it too, or the walk reaches it freed.
        if (sDeleting == this && ref == sTelling) return;
        mRefs.remove(ref);
    }
    bool OutsideRefs() const;
    const RefList &Refs() const { return mRefs; }

    static Object *sDeleting;
    // The reference sDeleting is telling of its deletion.
    static ObjRef *sTelling;
    static std::list<int> sRevs;

    // A class's types table from the configuration, looked up once per configuration root.
    class TypesTable {
    public:
        TypesTable() : mRoot(nullptr), mTypes(nullptr) {}
        // Holds its arrays to the end of the program: tables are statics of each class.
        DataArray *Find(Symbol className);

    private:
        DataArray *mRoot;
        DataArray *mTypes;
    };

protected:
    // SetType against a class's types table.
    void SetTypeFrom(DataArray *types, Symbol type);

private:
    DataNode OnGet(DataArray *msg);
    DataNode OnGetArray(DataArray *msg);
    DataNode OnSet(DataArray *msg);
    DataNode OnIterateRefs(DataArray *msg);
    DataNode OnSetName(DataArray *msg);
    void SetNameAt(const char *name, ObjectDir *dir, const KeylessProbe *probe);
    void CheckStoredProps();

    DataArray *mTypeDef;
    TypeProps mTypeProps;
    const char *mName;
    ObjectDir *mDir;
    uint64_t mNamedOrder;
    RefList mRefs;

    static std::map<Symbol, FactoryFunc *> &Factories();
};

} // namespace Orv

// The text that messages use to name an object (a temporary MakeString text).
const char *PathName(const Orv::Object *obj);
// True when `child` is `parent`, derives from it through the configuration's superclasses, or
// `parent` is "Object".
bool IsASubclass(Symbol child, Symbol parent);
bool RecurseSuperClassesSearch(Symbol cls, Symbol target);

// The members every class created by name repeats, each with its own class.
#define ORV_CLASSNAME(cls)                                                                         \
public:                                                                                            \
    static Symbol StaticClassName() {                                                              \
        static Symbol sName(#cls);                                                                 \
        return sName;                                                                              \
    }                                                                                              \
    virtual Symbol ClassName() const override { return StaticClassName(); }

#define ORV_SETTYPE(cls)                                                                           \
public:                                                                                            \
    virtual void SetType(Symbol type) override {                                                   \
        static Orv::Object::TypesTable sTypes;                                                     \
        SetTypeFrom(type.Null() ? nullptr : sTypes.Find(StaticClassName()), type);                 \
    }

#define ORV_NEWOBJECT(cls)                                                                         \
public:                                                                                            \
    static Orv::Object *NewObject() { return new cls; }

#define ORV_DECLARE_OBJECT(cls) ORV_CLASSNAME(cls) ORV_SETTYPE(cls) ORV_NEWOBJECT(cls)
