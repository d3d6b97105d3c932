/*
 * Makes a directory act as a single drawable, animation and pollable on behalf of the objects in
 * it. SyncObjects gathers the members into three lists, and drawing, collision, SetFrame, Poll,
 * Enter and Exit then walk those lists without searching the directory. RemovingObject takes a
 * leaving object out of them, so the lists hold good between two syncs. Loading runs in two
 * halves, PreLoad and PostLoad, which pass the revision or a refusal through sRevs. Old records
 * with proxies stored inline are read by OldLoadProxies, which loads each proxy from its own file.
 */
#include "render/Dir.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Env.h"
#include "render/PostProc.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Every object of the class in the directory and its subdirectories but the directory's own
// part, less what another of them lists as its child, which that one handles. `holders` gets
// the entries that may hold others: those that listed children, and directories, which draw,
// drive and poll their own lists whether they list them or not.
template <class T, class ListChildren>
void BuildList(RndDir *dir, T *own, RndMembers<T> &list, std::vector<Orv::Object *> &holders,
               ListChildren listChildren) {
    list.clear();
    std::list<T *> children;
    for (ObjDirItr<T> it(dir, true); it != nullptr; ++it) {
        T *obj = it;
        if (obj == own) continue;
        list.Add(obj);
        // The list is shared by all objects visited, so only its growth tells whether this one
        // listed children.
        size_t before = children.size();
        listChildren(obj, children);
        // A directory is the one object that is its own data directory: no cast per object.
        Orv::Object *o = list.back().obj;
        if (children.size() != before || o->DataDir() == o) holders.push_back(o);
    }
    // With no children listed nothing has to go, though holders may still name directories for
    // DropCycles to test.
    if (children.empty()) return;
    std::unordered_set<T *> handled(children.begin(), children.end());
    // The holders are in visiting order, as the list is: they are walked in step.
    size_t out = 0, next = 0, kept = 0;
    // Closes the gaps in place. If a group lists a mesh, the entries group, mesh, light become
    // group, light; out never passes i, so no entry is overwritten before it is read.
    for (size_t i = 0; i < list.size(); i++) {
        bool holder = next < holders.size() && holders[next] == list[i].obj;
        // Moves on before the entry may be dropped; otherwise next would stay at a dropped holder
        // and no later one would be recognised.
        if (holder) next++;
        if (handled.count(list[i].ptr)) continue;
        if (holder) holders[kept++] = list[i].obj;
        list[out++] = list[i];
    }
    list.resize(out);
    holders.resize(kept);
}

// Drops the entries that would reach the directory again, each with a notice: drawing,
// driving or polling them would never end. Only holders can.
template <class T> void DropCycles(RndDir *dir, RndMembers<T> &list, const std::vector<Orv::Object *> &holders) {
    if (holders.empty()) return;
    std::unordered_set<Orv::Object *> loops;
    for (Orv::Object *h : holders) {
        // The loops are collected first and removed in one pass, which keeps the order of the
        // remaining entries.
        if (LeadsBack(dir, h)) loops.insert(h);
    }
    if (loops.empty()) return;
    size_t out = 0;
    for (size_t i = 0; i < list.size(); i++) {
        if (!loops.count(list[i].obj)) list[out++] = list[i];
    }
    list.resize(out);
}

}

RndDir::RndDir() : mEnv(this) {}

RndDir::~RndDir() {
    mDraws.clear();
    mAnims.clear();
    mPolls.clear();
}

// Rebuilds the three lists from nothing, so members that have come since the last call take part
// only after this has run. Each list is first built, then cleared of entries that lead back here.
void RndDir::SyncObjects() {
    std::vector<Orv::Object *> holders;
    BuildList<RndDrawable>(this, this, mDraws, holders,
                           [](RndDrawable *d, std::list<RndDrawable *> &c) { d->ListDrawChildren(c); });
    DropCycles(this, mDraws, holders);
    // BuildList only appends to holders, and its walk in step expects the first entry to belong to
    // the list being built.
    holders.clear();
    BuildList<RndAnimatable>(this, this, mAnims, holders,
                             [](RndAnimatable *a, std::list<RndAnimatable *> &c) { a->ListAnimChildren(c); });
    DropCycles(this, mAnims, holders);
    holders.clear();
    BuildList<RndPollable>(this, this, mPolls, holders,
                           [](RndPollable *p, std::list<RndPollable *> &c) { p->ListPollChildren(c); });
    DropCycles(this, mPolls, holders);
    // Has to follow BuildList, which relies on the visiting order. The sort is stable, so
    // drawables that compare equal keep that order.
    std::stable_sort(mDraws.begin(), mDraws.end(), [](const RndMember<RndDrawable> &a, const RndMember<RndDrawable> &b) {
        return ::SortDraws(a.ptr, b.ptr);
    });
    ObjectDir::SyncObjects();
}

// Entries are found by the plain object pointer, with no cast to the listed type. An entry left
// behind would be used at the next draw, frame or poll.
void RndDir::RemovingObject(Orv::Object *obj) {
    ObjectDir::RemovingObject(obj);
    mDraws.Remove(obj);
    mPolls.Remove(obj);
    mAnims.Remove(obj);
}

void RndDir::DrawShowing(DrawType type) { DrawMembers(mDraws, mEnv, type); }

void RndDir::ListDrawChildren(std::list<RndDrawable *> &children) {
    // When OwnDir() is false the directory keeps its members to itself, and whoever asks sees one
    // object without children.
    if (!OwnDir()) return;
    for (const RndMember<RndDrawable> &d : mDraws) children.push_back(d.ptr);
}

void RndDir::ListAnimChildren(std::list<RndAnimatable *> &children) {
    if (!OwnDir()) return;
    for (const RndMember<RndAnimatable> &a : mAnims) children.push_back(a.ptr);
}

bool RndDir::MakeWorldSphere(Sphere &out, bool total) { return ContainerWorldSphere(this, out, total); }

void RndDir::UpdateSphere() { UpdateContainerSphere(this); }

RndDrawable *RndDir::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    if (OwnDir()) return CollideNearest(mDraws, seg, dist, plane);
    // From outside, the directory is one drawable.
    for (const RndMember<RndDrawable> &d : mDraws) {
        // A separate variable, so that dist is written only on a hit. The first member hit ends
        // the search, and the directory is returned in its place.
        float t;
        if (d.ptr->Collide(seg, t, plane)) {
            dist = t;
            return this;
        }
    }
    return nullptr;
}

int RndDir::CollidePlane(const Plane &plane) { return CollidePlaneAll(mDraws, plane); }

void RndDir::CollideList(const Segment &seg, std::list<Collision> &hits) {
    // From outside, the base class deals with the directory as one drawable. From inside, the
    // sphere test can spare the walk, and each member adds its own hits.
    if (!OwnDir()) {
        RndDrawable::CollideList(seg, hits);
        return;
    }
    if (!CollideSphere(seg)) return;
    for (const RndMember<RndDrawable> &d : mDraws) d.ptr->CollideList(seg, hits);
}

void RndDir::SetFrame(float frame, float blend) {
    mFrame = frame;
    for (const RndMember<RndAnimatable> &a : mAnims) a.ptr->SetFrame(frame, blend);
}

float RndDir::EndFrame() {
    // The longest member decides: ends of 30 and 120 give 120, and a directory without animations
    // gives 0.
    float end = 0;
    for (const RndMember<RndAnimatable> &a : mAnims) end = std::max(end, a.ptr->EndFrame());
    return end;
}

void RndDir::Poll() {
    for (const RndMember<RndPollable> &p : mPolls) p.ptr->Poll();
}

void RndDir::Enter() {
    // Members enter before the directory's own part, so whatever RndPollable::Enter sets off finds
    // them entered. Exit keeps the same order.
    for (const RndMember<RndPollable> &p : mPolls) p.ptr->Enter();
    RndPollable::Enter();
}

void RndDir::Exit() {
    for (const RndMember<RndPollable> &p : mPolls) p.ptr->Exit();
    RndPollable::Exit();
}

void RndDir::Replace(Orv::Object *from, Orv::Object *to) {
    MsgSource::Replace(from, to);
    RndTransformable::Replace(from, to);
}

DataNode RndDir::Handle(DataArray *msg, bool warn) {
    static Symbol show_objects("show_objects"), enter("enter"), exit("exit");
    Symbol m = msg->Sym(1);
    // Before the directory's script handlers, so that the message enters the members as the
    // call does.
    if (m == enter || m == exit) return RndPollable::Handle(msg, warn);
    if (m == show_objects) {
        DataArray *objs = msg->Array(2);
        bool show = msg->Int(3) > 0;
        for (int i = 0; i < objs->Size(); i++) {
            // Objects in the array that are not drawable are passed over.
            if (RndDrawable *d = dynamic_cast<RndDrawable *>(objs->GetObj(i))) d->SetShowing(show);
        }
        return DataNode(0);
    }
    // Each part is asked in turn with its warning off, and the first that knows the message ends
    // the search. The caller's warn counts only at the very end.
    DataNode r = ObjectDir::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndAnimatable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndTransformable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndPollable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = MsgSource::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    // A copy of the list: a handler may change the subdirectories.
    std::vector<ObjectDir *> subs;
    for (ObjectDir *sub : SubDirs()) {
        if (sub) subs.push_back(sub);
    }
    // Subdirectories get only messages that no part here took. Their results are dropped, so the
    // message still ends as unhandled for the caller.
    for (ObjectDir *sub : subs) sub->Handle(msg, false);
    return UnhandledMsg(msg, warn);
}

bool RndDir::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol environ("environ"), test_event1("test_event1"), test_event2("test_event2"),
        test_event3("test_event3");
    Symbol name = path->Sym(0);
    // Tested before the base classes and so taking precedence over a property of that name in
    // them; the test events come after them and give way.
    if (name == environ) return PropSync(mEnv, val, path, 1, op);
    if (ObjectDir::SyncProperty(path, val, op) || RndTransformable::SyncProperty(path, val, op) ||
        RndDrawable::SyncProperty(path, val, op) || RndAnimatable::SyncProperty(path, val, op))
        return true;
    const Symbol events[3] = {test_event1, test_event2, test_event3};
    for (int i = 0; i < 3; i++) {
        if (name == events[i]) return PropSync(mTestEvents[i], val, path, 1, op);
    }
    return false;
}

void RndDir::Save(BinStream &s) {
    // PostLoad reads the parts in this same order. A change to the layout needs a higher REV here
    // and a test of rev there.
    s << REV;
    ObjectDir::Save(s);
    RndAnimatable::Save(s);
    RndDrawable::Save(s);
    RndTransformable::Save(s);
    s << mEnv;
    for (const Symbol &e : mTestEvents) s << e;
}

namespace {

// What PreLoad leaves for PostLoad when it refused the record, or when the directory part
// below it refused its own: nothing more of the record is read.
const int kRefused = -1;
const int kDirRefused = -2;

}

void RndDir::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        TheDebug.Notify(MakeString("Can't load new RndDir"));
        sRevs.push_front(kRefused);
        return;
    }
    ObjectDir::PreLoad(s);
    // The entry the directory part left is looked for at the back, where a negative number marks a
    // refusal. This class adds and takes its own at the front, so nested records come out last in,
    // first out.
    sRevs.push_front(!sRevs.empty() && sRevs.back() < 0 ? kDirRefused : rev);
}

void RndDir::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    int rev = sRevs.front();
    sRevs.pop_front();
    // A refused record never reached ObjectDir::PreLoad, so the matching PostLoad is left out as
    // well. After kDirRefused it does run, because that half was begun.
    if (rev == kRefused) return;
    ObjectDir::PostLoad(s);
    if (rev == kDirRefused) return;
    RndAnimatable::Load(s);
    RndDrawable::Load(s);
    // Older records lack the later fields: revision 0 has no transform, 1 no environment, 3 a
    // single symbol where 4 and up have the test events.
    if (rev >= 1) RndTransformable::Load(s);
    if (rev >= 2) {
        if (gLoadingProxy) {
            // A proxy keeps the environment its owner gave it.
            ObjPtr<RndEnviron> dropped(this);
            // Read all the same, so that the stream stands at the next field.
            s >> dropped;
        } else {
            s >> mEnv;
        }
    }
    if (rev >= 4) {
        for (Symbol &e : mTestEvents) s >> e;
    } else if (rev == 3) {
        Symbol dropped;
        s >> dropped;
    }
    if (rev >= 5 && rev <= 7) {
        // Read and dropped, also when reading it fails.
        std::unique_ptr<RndPostProc> post(Orv::Object::New<RndPostProc>());
        // The revision is passed along because the post-processing data has no number of its own
        // read here.
        if (post) post->LoadRev(s, rev);
    }
}

void RndDir::Copy(const Orv::Object *from, Orv::CopyType type) {
    ObjectDir::Copy(from, type);
    RndAnimatable::Copy(from, type);
    RndDrawable::Copy(from, type);
    RndTransformable::Copy(from, type);
    const RndDir *d = dynamic_cast<const RndDir *>(from);
    // A merge keeps the environment already set. The member lists are not copied: they belong to
    // this directory's own objects and come from SyncObjects.
    if (d && type != Orv::kCopyMerge) mEnv = d->mEnv;
}

namespace {

// The files old inline proxies are loading now: a file that names itself, or an earlier one of
// the chain, would load for ever.
std::vector<FilePath> gProxyFiles;

// Keeps a path in gProxyFiles while its load runs and takes it off on every way out. Scopes nest,
// so the last entry is the one that belongs to the scope ending.
class ProxyFileScope {
public:
    explicit ProxyFileScope(const FilePath &path) { gProxyFiles.push_back(path); }
    ~ProxyFileScope() { gProxyFiles.pop_back(); }
};

}

// Reads the proxies written inline by old records, loads each from its file and places it in this
// directory. All fields of an entry are read before anything can skip it, so the stream is always
// at the next entry when the loop goes on.
void RndDir::OldLoadProxies(BinStream &s, int rev) {
    int count = ReadCount(s);
    for (int i = 0; i < count && !s.Fail(); i++) {
        char buf[ObjStream::kPathSize];
        s.ReadString(buf, sizeof(buf));
        FilePath path(FilePath::sRoot.c_str(), buf);
        char name[ObjStream::kNameSize];
        s.ReadString(name, sizeof(name));
        Transform xfm;
        s >> xfm;
        char parent[ObjStream::kNameSize] = "";
        // Revisions below 12 have neither the parent's name nor the showing flag read further
        // down, so the defaults set before each read stand.
        if (rev >= 12) s.ReadString(parent, sizeof(parent));
        char env[ObjStream::kNameSize];
        s.ReadString(env, sizeof(env));
        float order;
        s >> order;
        bool showing = true;
        if (rev >= 12) s >> showing;
        // Nothing has been loaded for this entry yet, so a record that breaks off leaves no
        // half-made proxy.
        if (s.Fail()) return;

        ORV_ASSERT(*name);
        const char *loading = LoaderFile();
        // Both tests are needed. A top file that holds a proxy of itself is not in gProxyFiles and
        // is caught by LoaderFile(); a return to a file further up the chain of proxies is caught
        // by the list.
        bool again = (loading && *loading && path == FilePath(loading)) ||
                     std::find(gProxyFiles.begin(), gProxyFiles.end(), path) != gProxyFiles.end();
        if (again) {
            TheDebug.Notify(MakeString("Proxy %s loads %s again, skipped", name, path.c_str()));
            continue;
        }
        ObjectDir *loaded = nullptr;
        // Without a hook loaded stays null, and the proxy is skipped below with a notice.
        if (gDirLoaderHooks.loadObjects) {
            ProxyFileScope scope(path);
            loaded = gDirLoaderHooks.loadObjects(path);
        }
        RndDir *proxy = dynamic_cast<RndDir *>(loaded);
        if (!proxy || !*name || FindObject(name, false)) {
            if (!loaded) {
                TheDebug.Notify(MakeString("Couldn't load proxy %s from %s, skipped", name, path.c_str()));
            } else if (!proxy) {
                TheDebug.Notify(MakeString("Proxy %s: %s is no renderer directory, skipped", name, path.c_str()));
            } else {
                TheDebug.Notify(MakeString("Proxy %s of %s: name empty or taken, skipped", name, path.c_str()));
            }
            // Not yet named into this directory, so it is still this method's to delete; for null
            // the delete does nothing.
            delete loaded;
            continue;
        }
        proxy->SetName(name, this);
        proxy->SetLocalXfm(xfm);
        // The parent is looked up by name among the objects here. An earlier proxy of the same
        // record can serve, since it was named into the directory when it was made.
        if (RndTransformable *p = dynamic_cast<RndTransformable *>(FindObject(parent, false))) proxy->SetTransParent(p, false);
        proxy->SetShowing(showing);
        proxy->SetOrder(order);
        // Replaces whatever environment the proxy's own file gave it, also with null when the name
        // is not found.
        proxy->mEnv = dynamic_cast<RndEnviron *>(FindObject(env, false));
        proxy->SetProxyFile(path, true);
    }
}
