// The root object class: factories, names, types, references, the common record and copying.
#include "obj/Object.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "obj/SystemConfig.h"
#include "utl/BinStream.h"
#include "utl/KeylessHash.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/PoolAlloc.h"
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace Orv {

Object *Object::sDeleting = nullptr;
ObjRef *Object::sTelling = nullptr;
std::list<int> Object::sRevs;

std::map<Symbol, Object::FactoryFunc *> &Object::Factories() {
    // Built on first use, so a class can register from a static initializer that runs before this
    // file's own statics are set up.
    static std::map<Symbol, FactoryFunc *> sFactories;
    return sFactories;
}

Symbol Object::StaticClassName() {
    static Symbol sName("Object");
    return sName;
}

void *Object::operator new(size_t bytes) {
    // The pool allocator is given an int, so a size beyond INT_MAX is refused before the cast
    // below could change it.
    if (bytes > (size_t)INT_MAX) throw std::bad_alloc();
    // Inline: a scene load makes objects by the tens of thousands.
    void *mem = MemOrPoolAllocInline((int)bytes, "new");
    if (!mem) throw std::bad_alloc();
    return mem;
}

// The destructor is virtual, so `bytes` is the size of the complete object, the same value
// operator new was given; allocation and release therefore agree on where the block belongs.
void Object::operator delete(void *mem, size_t bytes) { MemOrPoolFreeInline((int)bytes, mem); }

Object::Object() : mTypeDef(nullptr), mTypeProps(this), mName(gNullStr), mDir(nullptr), mNamedOrder(0) {}

Object::Object(const Object &o)
    : ObjRef(), mTypeDef(nullptr), mTypeProps(this), mName(gNullStr), mDir(nullptr), mNamedOrder(0) {
    ORV_ASSERT(!o.mTypeDef && !o.mTypeProps.Map() && !o.mDir && o.mRefs.empty() && !*o.mName);
}

Object::~Object() {
    // A script running for it (or kept aside to run for it again) must not reach it any more.
    DataObjectGone(this);
    if (mTypeDef) {
        mTypeDef->Release();
        mTypeDef = nullptr;
    }
    RemoveFromDir();
    // Saved and restored because a Replace below may delete another object, whose destructor sets
    // both statics for itself.
    Object *old = sDeleting;
    ObjRef *oldTelling = sTelling;
    sDeleting = this;
    // Each entry leaves the list before its referrer is told, so a referrer that releases
    // itself, or a nested deletion that releases other entries, cannot disturb the walk.
    while (!mRefs.empty()) {
        ObjRef *ref = mRefs.front();
        mRefs.pop_front();
        sTelling = ref;
        ref->Replace(this, nullptr);
    }
    sDeleting = old;
    sTelling = oldTelling;
    mRefs.clear();
    mTypeProps.ClearAll();
}

// Registering a class again replaces its creator.
void Object::RegisterFactory(Symbol className, FactoryFunc *creator) { Factories()[className] = creator; }

// Also true for a class registered with a null creator, which NewObject still refuses.
bool Object::RegisteredFactory(Symbol className) { return Factories().count(className) != 0; }

Object::FactoryFunc *Object::Factory(Symbol className) {
    auto it = Factories().find(className);
    return it == Factories().end() ? nullptr : it->second;
}

Object *Object::NewObject(Symbol className) {
    auto it = Factories().find(className);
    // Checked in every configuration: there is no creator to call.
    if (it == Factories().end() || !it->second) {
        DebugFail(MakeString("Unknown class %s", className));
        return nullptr;
    }
    return it->second();
}

void Object::SetName(const char *name, ObjectDir *dir) { SetNameAt(name, dir, nullptr); }

void Object::SetName(const char *name, ObjectDir *dir, const KeylessProbe &probe) { SetNameAt(name, dir, &probe); }

void Object::SetNameAt(const char *name, ObjectDir *dir, const KeylessProbe *probe) {
    DataNamesChanged();
    // The old entry is cleared before the new one is looked up, so giving an object the name it
    // already has in the same directory does not count as a collision.
    RemoveFromDir();
    // Without a name the directory is ignored: the object ends up unnamed and in no directory.
    if (!name || !*name) {
        mDir = nullptr;
        mName = gNullStr;
        return;
    }
    if (!ORV_CHECK(dir)) {
        mDir = nullptr;
        mName = gNullStr;
        return;
    }
    ObjectDir::Entry *entry = probe ? dir->FindEntry(name, true, *probe) : dir->FindEntry(name, true);
#ifdef ORV_DEBUG
    if (entry->obj) {
        mDir = nullptr;
        mName = gNullStr;
        DebugFail(MakeString("%s already exists", name));
        return;
    }
#endif
    static uint64_t sNamed = 0;
    mDir = dir;
    entry->obj = this;
    mName = entry->name;
    // The first naming gets 1, leaving 0 for objects never named. Each later naming takes a new
    // number, so a renamed object moves to the end of the order.
    mNamedOrder = ++sNamed;
    dir->AddedObject(this);
}

// Clears only the directory's side. mDir and mName keep their values, and SetNameAt sets them anew
// right after calling this.
void Object::RemoveFromDir() {
    if (!mDir) return;
    DataNamesChanged();
    Object *dirObj = mDir;
    // The directory is being torn down: its table goes with it.
    if (dirObj == sDeleting) return;
    mDir->RemovingObject(this);
    ObjectDir::Entry *entry = mDir->FindEntry(mName, false);
    // The entry is cleared only while it still holds this object, so another object that has taken
    // the name keeps its place.
    if (entry && entry->obj == this) {
        entry->obj = nullptr;
        return;
    }
#ifdef ORV_DEBUG
    DebugFail(MakeString("No entry for %s in %s", PathName(this), PathName(mDir)));
#endif
}

// An object in no directory falls back to the main one, so Dir() can be null where this is not.
ObjectDir *Object::DataDir() { return mDir ? mDir : ObjectDir::sMainDir; }

Symbol Object::Type() const {
    if (!mTypeDef || mTypeDef->Size() == 0 || mTypeDef->Type(0) != kDataSymbol) return Symbol();
    return mTypeDef->Sym(0);
}

DataArray *Object::TypesTable::Find(Symbol className) {
    DataArray *root = SystemConfig();
    // Looked up again when the configuration root has changed since the last successful lookup.
    if (!mTypes || root != mRoot) {
        static Symbol objects("objects"), types("types");
        DataArray *found = SystemConfig(objects, className, types);
        // A miss is not remembered: the next call searches again, and whatever was cached before
        // stays as it was.
        if (!found) return nullptr;
        // Both stay held, so a later configuration can never reuse the remembered address.
        if (root) root->AddRef();
        found->AddRef();
        if (mTypes) mTypes->Release();
        if (mRoot) mRoot->Release();
        mRoot = root;
        mTypes = found;
    }
    return mTypes;
}

void Object::SetType(Symbol type) {
    static TypesTable sTypes;
    // No type needs no table.
    SetTypeFrom(type.Null() ? nullptr : sTypes.Find(StaticClassName()), type);
}

// An unknown type leaves the object untyped, with its stored values cleared if it had a type
// before.
void Object::SetTypeFrom(DataArray *types, Symbol type) {
    if (type.Null()) {
        SetTypeDef(nullptr);
        return;
    }
    DataArray *def = types ? types->FindArray(type, false) : nullptr;
    if (!def) {
#ifdef ORV_DEBUG
        DebugNotify(MakeString("%s:%s couldn't find type %s", ClassName(), PathName(this), type));
#endif
        SetTypeDef(nullptr);
        return;
    }
    SetTypeDef(def);
}

void Object::SetTypeDef(DataArray *def) {
    // Setting the same definition again returns here, so the stored property values survive; a
    // different one clears them.
    if (def == mTypeDef) return;
    // Held before the old definition is released, in case the old one is what keeps the new one
    // alive.
    if (def) def->AddRef();
    if (mTypeDef) mTypeDef->Release();
    mTypeProps.ClearAll();
    mTypeDef = def;
}

// A reference counts as inside when its owner is this object or sits directly in this directory.
// One with no owner, or with an owner in a subdirectory, counts as outside.
bool Object::OutsideRefs() const {
    for (ObjRef *ref : mRefs) {
        Object *owner = ref->RefOwner();
        if (!owner) return true;
        if (owner == this) continue;
        Object *ownerDir = owner->mDir;
        if (ownerDir != this) return true;
    }
    return false;
}

void Object::Save(BinStream &s) {
    // Revision, type, then property values: Load reads them back in this order.
    s << 0;
    s << Type();
    s << mTypeProps.Map();
}

void Object::Load(BinStream &s) {
    int rev;
    s >> rev;
    Symbol type;
    s >> type;
    // The type must be set before the values are read, since SetTypeDef clears mTypeProps whenever
    // the definition changes.
    SetType(type);
    mTypeProps.Load(s, mTypeDef != nullptr);
#ifdef ORV_DEBUG
    if (mTypeDef && gEditModeQuery && gEditModeQuery()) CheckStoredProps();
#endif
}

// Drops stored values the definition no longer declares with a compatible kind.
void Object::CheckStoredProps() {
    // The index advances only past a kept value; after a removal the next value is expected at the
    // same index.
    for (int i = 0; i < mTypeProps.Size();) {
        Symbol key = mTypeProps.Key(i);
        DataArray *def = mTypeDef->FindArray(key, false);
        bool keep = false;
        if (def && def->Size() > 1) {
            const DataNode &dflt = def->Node(1);
            // Node 0 of the entry is the key and node 1 the default. A default that is a command
            // is not compared, so any stored kind is kept.
            keep = dflt.Type() == kDataCommand || dflt.CompatibleType(mTypeProps.Value(i)->Type());
        }
        if (keep) {
            i++;
        } else {
            DebugNotify(MakeString("%s: %s is outdated, clearing", PathName(this), key));
            mTypeProps.ClearKeyValue(key);
        }
    }
}

void Object::PreLoad(BinStream &s) { Load(s); }

void Object::PostLoad(BinStream &s) {}

void Object::Copy(const Object *from, CopyType type) {
    // A merge leaves the target's own type and property values alone.
    if (type == kCopyMerge || !from) return;
    if (ClassName() == from->ClassName()) {
        // The definition goes first: SetTypeDef may clear mTypeProps, which would wipe values
        // copied before it.
        SetTypeDef(from->mTypeDef);
        // Between different classes neither type nor values are copied, and the target keeps its
        // own.
        mTypeProps = from->mTypeProps;
    } else if (mTypeDef || from->mTypeDef) {
#ifdef ORV_DEBUG
        DebugNotify(MakeString("Can't copy type \"%s\" or type props of %s to %s, different classes %s and %s",
                                   from->Type(), Name(), from->Name(), ClassName(), from->ClassName()));
#endif
    }
}

} // namespace Orv

const char *PathName(const Orv::Object *obj) {
    // `obj` must not be null. An unnamed object is shown by its class name.
    const char *name = *obj->Name() ? obj->Name() : obj->ClassName().Str();
    ObjectDir *dir = const_cast<Orv::Object *>(obj)->DataDir();
    // An object in no directory is named by itself, not by the directory its scripts use.
    const Orv::Object *dirObj = dir;
    if (!dir || (!obj->Dir() && dirObj != obj)) return MakeString("%s", name);
    // A "lamp" in directory "room" gives "room/lamp", but while the directory has a loading file
    // the text is "lamp" followed by that file in brackets.
    const char *loading = dir->LoadingFile();
    if (loading) return MakeString("%s (%s)", name, loading);
    if (dirObj == obj || !*dir->Name()) return MakeString("%s", name);
    return MakeString("%s/%s", dir->Name(), name);
}

namespace {

// Depth-first search up the configured superclasses. `path` holds only the classes on the current
// branch, each popped on the way out, so a class reached through two different parents is not
// taken for a cycle.
bool SearchSuperClasses(Symbol cls, Symbol target, std::vector<Symbol> &path) {
    for (Symbol s : path) {
        if (s == cls) {
            // A cycle in the configuration would otherwise recurse until the stack runs out.
            DebugFail(MakeString("Superclasses of %s lead back to %s", path.back(), cls));
            return false;
        }
    }
    static Symbol objects("objects"), superclasses("superclasses");
    DataArray *def = SystemConfig(objects, cls);
    DataArray *supers = def ? def->FindArray(superclasses, false) : nullptr;
    if (!supers || supers->Size() < 2) return false;
    path.push_back(cls);
    // Node 0 is the word "superclasses" itself, so the names start at 1 and an array of fewer than
    // 2 nodes lists none.
    for (int i = 1; i < supers->Size(); i++) {
        Symbol super = supers->Sym(i);
        if (super == target || SearchSuperClasses(super, target, path)) {
            path.pop_back();
            return true;
        }
    }
    path.pop_back();
    return false;
}

}

// Does not compare `cls` with `target` itself; IsASubclass does that before calling.
bool RecurseSuperClassesSearch(Symbol cls, Symbol target) {
    std::vector<Symbol> path;
    return SearchSuperClasses(cls, target, path);
}

bool IsASubclass(Symbol child, Symbol parent) {
    // "Object" is accepted as the parent of any class, even one the configuration does not list.
    if (strcmp(parent.Str(), "Object") == 0 || child == parent) return true;
    return RecurseSuperClassesSearch(child, parent);
}
