/*
 * Manages a directory of clips through two lists: mClips, which is sorted by name on each sync,
 * and mLru, which has the clip waiting longest at the front. AddedObject() and RemovingObject()
 * keep both in step with the directory. Loading goes in stages: PreLoad() reads the revision,
 * PostLoad() the fields which that revision had, and SyncObjects() turns stored bone names into
 * objects. At the end stands a diagnostic that samples the clips and suggests simpler rotation
 * types for their bones.
 */
#include "char/CharClipSet.h"
#include "char/CharBones.h"
#include "char/CharClipSamples.h"
#include "char/CharClipGroup.h"
#include "char/CharUtl.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/ObjUtl.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"
#include "math/Rot.h"
#include "utl/Rand.h"
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

// What PreLoad leaves for PostLoad when it refused the record, or the directory part refused
// its own.
const int kRefused = -1;
// After kRefused the directory part was never preloaded, so PostLoad() leaves it alone. After this
// value the directory still gets its PostLoad(), but none of the set's own fields are read.
const int kDirRefused = -2;

// StuffBones() lists these when mMoveSelf is set. SetUpBones() goes the other way and sets
// mMoveSelf when one of them is among the stored names and no bone has that name.
const char *const kFacingChannels[] = {"bone_facing.pos", "bone_facing.rotz", "bone_facing_delta.pos",
                                       "bone_facing_delta.rotz"};

bool IsBoneName(const char *name) { return name && !strncmp(name, "bone_", 5); }

void ReadSymbols(BinStream &s, std::list<Symbol> &names) {
    int n = ReadCount(s);
    // The stream check ends the loop when the data runs out, however large the count.
    for (int i = 0; i < n && !s.Fail(); i++) {
        Symbol sym;
        s >> sym;
        names.push_back(sym);
    }
}

}

CharClipSet::CharClipSet()
    : mMoveSelf(false), mDefaultBlendWidth(0), mDefaultPlayFlags(0), mRecenter(this), mSavedVersion(-1) {}

CharClipSet::~CharClipSet() {
    // The clips go before the vectors that track them.
    DeleteObjects();
}

void CharClipSet::SetDefaults(CharClip *clip) {
    // A negative width and flags of -1 mark values that the clip leaves to its set; others are
    // kept.
    if (clip->BlendWidth() < 0) clip->SetBlendWidth(mDefaultBlendWidth);
    if (clip->PlayFlags() == -1) clip->SetPlayFlags(mDefaultPlayFlags);
}

void CharClipSet::AddedObject(Orv::Object *obj) {
    CharClip *clip = dynamic_cast<CharClip *>(obj);
    if (!clip) return;
    SetDefaults(clip);
    mClips.push_back(clip);
    // A coin toss picks the end, so clips added in a fixed order are not drawn in that order.
    if (RandomFloat() < 0.5f) {
        mLru.push_back(clip);
    } else {
        mLru.push_front(clip);
    }
}

void CharClipSet::RemovingObject(Orv::Object *obj) {
    ObjectDir::RemovingObject(obj);
    if (CharClip *clip = dynamic_cast<CharClip *>(obj)) RemoveClip(clip);
}

void CharClipSet::RemoveClip(CharClip *clip) {
    mClips.erase(std::remove(mClips.begin(), mClips.end(), clip), mClips.end());
    mLru.remove(clip);
}

CharClip *CharClipSet::FindClip(const DataNode &pattern) {
    for (auto it = mLru.begin(); it != mLru.end(); ++it) {
        CharClip *clip = *it;
        if (!clip->Match(pattern)) continue;
        // Erasing invalidates the iterator, so the loop must be left here. At the back, the clip
        // is the last to be tried again.
        mLru.erase(it);
        mLru.push_back(clip);
        return clip;
    }
    return nullptr;
}

int CharClipSet::Index(CharClip *clip) const {
    auto it = std::find(mClips.begin(), mClips.end(), clip);
    return it == mClips.end() ? -1 : (int)(it - mClips.begin());
}

void CharClipSet::DeleteDomainAny(int any, int all, bool invert, int remaining) {
    // Gathered before deleting, because a clip that leaves the directory is also taken out of mLru
    // by RemoveClip(). The array keeps the order of mLru, longest unused first.
    std::vector<CharClip *> chosen;
    for (CharClip *clip : mLru) {
        bool in = (clip->Flags() & any) != 0 || (clip->Flags() & all) == 0;
        if (in != invert) chosen.push_back(clip);
    }
    if (!chosen.empty()) CharClip::LockAndDelete(chosen.data(), (int)chosen.size(), remaining);
}

void CharClipSet::RandomizeGroups() {
    for (ObjDirItr<CharClipGroup> g(this, false); g; ++g) g->Randomize();
}

void CharClipSet::SetLRU() {
    // Past use is forgotten. Tosses of back, front, back turn A, B, C into B, A, C.
    mLru.clear();
    for (CharClip *clip : mClips) {
        if (RandomFloat() < 0.5f) {
            mLru.push_back(clip);
        } else {
            mLru.push_front(clip);
        }
    }
}

void CharClipSet::SetDefaultBlend(int v) {
    // Only the blend field changes, provided v has no bits outside its mask; a stray bit would
    // land in another field. The next two setters follow the same rule.
    mDefaultPlayFlags = (mDefaultPlayFlags & ~CharClip::kPlayBlendMask) | v;
    DirtyType();
}

void CharClipSet::SetDefaultLoop(int v) {
    mDefaultPlayFlags = (mDefaultPlayFlags & ~CharClip::kPlayLoopMask) | v;
    DirtyType();
}

void CharClipSet::SetBeatAlignMode(int v) {
    mDefaultPlayFlags = (mDefaultPlayFlags & ~CharClip::kPlayBeatAlignMask) | v;
    DirtyType();
}

void CharClipSet::DirtyType() {
    // Drops what the last save or load recorded; Save() fills both in again.
    mSavedType = Symbol();
    mSavedVersion = -1;
}

int CharClipSet::TypeVersion() {
    // The result -1 stands both for a set without a type and for a type without an integer
    // version; only the second is reported.
    if (Type().Null()) return -1;
    static Symbol version("version");
    DataNode *v = Property(version, false);
    if (!v || v->Type() != kDataInt) {
        ORV_NOTIFY("%s has type but no version, please set one in your .dta file and resave this CharClipSet from Pexa!",
                   PathName(this));
        return -1;
    }
    return v->Int();
}

void CharClipSet::StuffBones(std::list<Symbol> &bones) {
    if (mMoveSelf) {
        for (const char *c : kFacingChannels) bones.push_back(Symbol(c));
    }
    for (ObjDirItr<CharBone> b(this, false); b; ++b) b->StuffBones(bones);
}

void CharClipSet::StuffBones(CharBones &bones) {
    std::list<Symbol> names;
    StuffBones(names);
    bones.AddBones(names);
}

void CharClipSet::SetUpBones() {
    // Collected first, since ReplaceObject() changes the directory that the iterator walks.
    std::vector<RndTransformable *> plain;
    for (ObjDirItr<RndTransformable> t(this, false); t; ++t) {
        if (IsBoneName(t->Name()) && !dynamic_cast<CharBone *>(*t)) plain.push_back(t);
    }
    for (RndTransformable *t : plain) ReplaceObject(t, Orv::Object::New<CharBone>());
    mMoveSelf = false;
    for (Symbol name : mBones) {
        RndTransformable *t = CharUtlFindBone(name.Str(), this);
        // mMoveSelf was cleared above and is set again only by a facing name; other names that
        // find nothing are passed over silently.
        if (!t) {
            for (const char *c : kFacingChannels) {
                if (!strcmp(name.Str(), c)) mMoveSelf = true;
            }
            continue;
        }
        CharBone *bone = dynamic_cast<CharBone *>(t);
        if (!bone) continue;
        CharBones::Type type = CharBones::FindType(name.Str());
        if (type == CharBones::TYPE_POS) {
            bone->SetPosition(true);
        } else if (type >= CharBones::TYPE_QUAT && type <= CharBones::TYPE_ROTZ) {
            bone->SetRotation(type);
        } else {
            ORV_NOTIFY("%s: bone channel %s is not a position or a rotation", PathName(this), name.Str());
        }
    }
    // Cleared so that the next SyncObjects() does not go through them again.
    mBones.clear();
}

void CharClipSet::ResolveRecenter(ObjPtrList<CharBone> &list, std::list<Symbol> &names) {
    // Names count only while the list is empty, so bones already in it win. The names are dropped
    // either way.
    if (list.empty()) {
        for (Symbol name : names) {
            // Names that find no bone are skipped.
            if (CharBone *b = dynamic_cast<CharBone *>(CharUtlFindBone(name.Str(), this))) list.push_back(b);
        }
    }
    names.clear();
}

void CharClipSet::SortClips() {
    std::sort(mClips.begin(), mClips.end(), [](CharClip *a, CharClip *b) { return strcmp(a->Name(), b->Name()) < 0; });
}

void CharClipSet::SyncObjects() {
    // Must come before the recenter lists, which accept only CharBone objects: plain transforms
    // have to be replaced by then.
    if (!mBones.empty()) SetUpBones();
    ResolveRecenter(mRecenter.mTargets, mRecenter.mTargetNames);
    ResolveRecenter(mRecenter.mAverage, mRecenter.mAverageNames);
    SortClips();
    SetLRU();
    ObjectDir::SyncObjects();
    static const char *kFilter = "clip_filter.ccf";
    // An object of whatever type under this name keeps a filter from being made.
    if (!dynamic_cast<CharClipFilter *>(FindObject(kFilter, false)) && !FindObject(kFilter, false)) {
        CharClipFilter *f = Orv::Object::New<CharClipFilter>();
        if (f) f->SetName(kFilter, this);
    }
}

void CharClipSet::MergeCharacter(const FilePath &path) {
    ObjectDir *dir = DirLoader::LoadObjects(path, nullptr, nullptr);
    if (!dir) {
        ORV_NOTIFY("Could not load %s", path.c_str());
        return;
    }
    std::vector<RndTransformable *> found;
    for (ObjDirItr<RndTransformable> t(dir, true); t; ++t) {
        if (IsBoneName(t->Name())) found.push_back(t);
    }
    for (RndTransformable *t : found) {
        CharBone *bone = dynamic_cast<CharBone *>(CharUtlFindBone(t->Name(), this));
        if (!bone) {
            // A name held by an object that is not a bone cannot be reused, so this bone is
            // skipped and the others go on.
            if (FindObject(t->Name(), false)) {
                ORV_NOTIFY("%s: %s is taken by another object", PathName(this), t->Name());
                continue;
            }
            bone = Orv::Object::New<CharBone>();
            if (!bone) continue;
            bone->SetName(t->Name(), this);
        }
        bone->Copy(t, Orv::kCopyFull);
        // References to the loaded bone pass to the set's own, because dir is deleted below.
        MoveReferences(t, bone);
    }
    delete dir;
}

void CharClipSet::RegenerateTransitions(TextStream *, bool) { ORV_NOTIFY("You can only save a CharClipSet from PC"); }

void CharClipSet::NotifyMissingNodes() {
    std::string text;
    // The length is tested between clips, so the text can end up longer than 80: at 79 characters
    // one more name still goes in.
    for (ObjDirItr<CharClip> clip(this, true); clip && text.size() < 80; ++clip) {
        for (const CharClip::NodeDesc &d : clip->Transitions()) {
            if (!d.mNodes.empty()) continue;
            if (text.empty()) text = MakeString("%s has no nodes among:", PathName(this));
            text += " ";
            text += clip->Name();
            break;
        }
    }
    if (!text.empty()) ORV_NOTIFY("%s", text.c_str());
}

void CharClipSet::PreSave() {
    if (TheLoadMgr.CacheMode()) {
        NotifyMissingNodes();
    } else if (Type() == mSavedType) {
        // Called for its notice alone; the result is dropped.
        TypeVersion();
        RegenerateTransitions(nullptr, false);
    }
}

DataNode CharClipSet::Handle(DataArray *msg, bool warn) {
    static Symbol find_clip("find_clip"), delete_domain_any("delete_domain_any"),
        regenerate_transitions("regenerate_transitions"), analyze_dof("analyze_dof");
    Symbol m = msg->Sym(1);
    if (m == find_clip) return DataNode((Orv::Object *)FindClip(msg->Node(2)));
    if (m == delete_domain_any) {
        DeleteDomainAny(msg->Int(2), msg->Int(3), msg->Int(4) != 0, msg->Int(5));
        return DataNode(0);
    }
    if (m == regenerate_transitions) {
        RegenerateTransitions(nullptr, false);
        NotifyMissingNodes();
        return DataNode(0);
    }
    if (m == analyze_dof) {
        CharClipUtl::AnalyzeDof(this);
        return DataNode(0);
    }
    DataNode r = ObjectDir::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharClipSet::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol blend_width("blend_width"), default_blend("default_blend"), default_loop("default_loop"),
        default_beat_align("default_beat_align"), recenter("recenter"), targets("targets"), average("average"),
        slide("slide"), merge_character("merge_character"), bones("bones"), move_self("move_self");
    if (path->Type(0) != kDataSymbol) return ObjectDir::SyncProperty(path, val, op);
    Symbol name = path->Sym(0);
    if (name == blend_width) {
        PropSync(mDefaultBlendWidth, val, path, 1, op);
        // Reading or counting leaves the recorded type alone; other operations count as a change.
        if (!(op & (kPropGet | kPropSize))) DirtyType();
        return true;
    }
    // The three modes share one flags word. A read gives the field still in its place, not shifted
    // down, and the setters take it in the same form.
    const struct {
        Symbol name;
        int mask;
        void (CharClipSet::*set)(int);
    } modes[] = {{default_blend, CharClip::kPlayBlendMask, &CharClipSet::SetDefaultBlend},
                 {default_loop, CharClip::kPlayLoopMask, &CharClipSet::SetDefaultLoop},
                 {default_beat_align, CharClip::kPlayBeatAlignMask, &CharClipSet::SetBeatAlignMode}};
    for (const auto &mode : modes) {
        if (name != mode.name) continue;
        if (op == kPropGet) {
            val = DataNode(mDefaultPlayFlags & mode.mask);
        } else {
            (this->*mode.set)(val.Int());
        }
        return true;
    }
    if (name == recenter) {
        if (path->Size() < 2 || path->Type(1) != kDataSymbol) return false;
        Symbol field = path->Sym(1);
        if (field == targets) return PropSync(mRecenter.mTargets, val, path, 2, op);
        if (field == average) return PropSync(mRecenter.mAverage, val, path, 2, op);
        if (field == slide) return PropSync(mRecenter.mSlide, val, path, 2, op);
        return false;
    }
    if (name == merge_character) {
        // Works as a command: it reads as an empty string, and setting a path merges that file.
        if (op == kPropGet) {
            val = DataNode("");
        } else {
            FilePath p;
            p.Set(FilePath::sRoot.c_str(), val.Str());
            MergeCharacter(p);
        }
        return true;
    }
    if (name == bones) return PropSync(mBones, val, path, 1, op);
    if (name == move_self) return PropSync(mMoveSelf, val, path, 1, op);
    return ObjectDir::SyncProperty(path, val, op);
}

void CharClipSet::Save(BinStream &s) {
    s << CLIP_SET_REV;
    ObjectDir::Save(s);
    s << mDefaultBlendWidth << mDefaultPlayFlags;
    // No count is written: PostLoad() reads as many entries as the set has clips after the
    // directory part. It matches them by name, so their order may differ.
    for (CharClip *clip : mClips) {
        s << clip->Name();
        s << clip->Flags();
        s << clip->AllocSize();
    }
    s << (unsigned char)(mMoveSelf ? 1 : 0);
    s << mRecenter.mTargets << mRecenter.mAverage;
    s << (unsigned char)(mRecenter.mSlide ? 1 : 0);
    // Recorded so that the next load can tell whether the type or its version has changed since.
    mSavedType = Type();
    mSavedVersion = TypeVersion();
    s << mSavedType << mSavedVersion;
}

void CharClipSet::Copy(const Orv::Object *from, Orv::CopyType type) {
    // Only the directory part is copied; the set's own fields stay as they were.
    ObjectDir::Copy(from, type);
    if (dynamic_cast<const CharClipSet *>(from)) ORV_NOTIFY("Can't copy CharClipSets");
}

void CharClipSet::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev < 4) {
        ORV_NOTIFY("Can't load old CharClipSet %s (revision %d)", PathName(this), rev);
        // A refused record leaves an entry too, so that its PostLoad() does not take the one of an
        // outer load.
        sRevs.push_front(kRefused);
        return;
    }
    ORV_ASSERT_MSG(rev <= CLIP_SET_REV, "gRev <= REV");
    // Where the assertion lets a newer revision through, it is read as the latest one known here.
    if (rev > CLIP_SET_REV) rev = CLIP_SET_REV;
    ObjectDir::PreLoad(s);
    sRevs.push_front(!sRevs.empty() && sRevs.back() < 0 ? kDirRefused : rev);
}

void CharClipSet::PostLoad(BinStream &s) {
    if (sRevs.empty()) return;
    // The list serves as a stack with the newest entry in front. This one was pushed after
    // ObjectDir::PreLoad(), so it comes off before ObjectDir::PostLoad().
    int rev = sRevs.front();
    sRevs.pop_front();
    if (rev == kRefused) return;
    ObjectDir::PostLoad(s);
    if (rev == kDirRefused) return;
    s >> mDefaultBlendWidth >> mDefaultPlayFlags;
    char graph[256] = "";
    // Leftovers of old revisions are read to keep the stream in step. A revision 5 record has two
    // strings and an int here, one of revision 8 only the first string, which is kept for the
    // notice below.
    if (rev < 9) s.ReadString(graph, sizeof(graph));
    if (rev < 6) {
        char old[256];
        s.ReadString(old, sizeof(old));
    }
    if (rev < 7) {
        int old;
        s >> old;
    }
    size_t count = mClips.size();
    for (size_t i = 0; i < count && !s.Fail(); i++) {
        char name[ObjStream::kNameSize];
        int flags, size;
        s.ReadString(name, sizeof(name));
        s >> flags >> size;
        CharClip *clip = dynamic_cast<CharClip *>(FindObject(name, false));
        // The whole entry has been read by now, so skipping an unknown clip leaves the stream at
        // the next one.
        if (!clip) {
            ORV_NOTIFY("%s: no clip %s for its flags and size", PathName(this), name);
            continue;
        }
        clip->SetFlags(flags);
        clip->SetSize(size);
    }
    // Older records hold channel names, which SetUpBones() later turns into mMoveSelf and bone
    // settings.
    if (rev < 14) {
        ReadSymbols(s, mBones);
    } else {
        unsigned char b;
        s >> b;
        mMoveSelf = b != 0;
    }
    if (rev >= 14) {
        s >> mRecenter.mTargets >> mRecenter.mAverage;
    } else if (rev >= 5) {
        // Only names are kept here; ResolveRecenter() looks the bones up during SyncObjects().
        ReadSymbols(s, mRecenter.mTargetNames);
        ReadSymbols(s, mRecenter.mAverageNames);
    }
    if (rev >= 5) {
        unsigned char b;
        s >> b;
        mRecenter.mSlide = b != 0;
    }
    if (rev >= 10) {
        s >> mSavedType >> mSavedVersion;
    } else {
        mSavedType = Symbol();
        mSavedVersion = -1;
    }
    if (rev == 11) {
        unsigned char old;
        s >> old;
    }
    if (rev < 9 && *graph) ORV_NOTIFY("Set the type and resave %s, graph_path was \"%s\"", PathName(this), graph);
    if (rev < 6) ORV_NOTIFY("You'll need to reexport some clips into this clipset");
    if (Type() == mSavedType) {
        if (TypeVersion() != mSavedVersion)
            TheDebug << MakeString("NOTIFY: %s has changed version, resave from Pexa!\n", PathName(this));
    } else {
        TheDebug << MakeString("NOTIFY: %s has changed type, resave from Pexa!\n", PathName(this));
    }
    if (rev < 12 && !Type().Null()) {
        ORV_NOTIFY("%s may have a bug in the transition graph, need to resave from pexa", PathName(this));
        mSavedType = Symbol();
    }
    if (rev < 13) {
        // A CharClipFilter sends its directory this message on loading; records before revision 13
        // get it from here.
        static Symbol filter_clips("filter_clips");
        Handle(Message(filter_clips), false);
    }
}

namespace {

const float kPi = 3.1415927f;

// Running maxima over the samples of the scanned clips: axis holds how far each diagonal element
// of the rotation matrix strays from 1, delta the largest turn in degrees away from ref, which is
// the current clip's first sample.
struct DofRecord {
    Symbol name;
    Vector3 axis;
    Vector3 delta;
    Orv::Quat ref;
};

float WrapDegrees(float d) {
    // Takes radians and gives the shorter way round in degrees: 6.1 becomes 2.958 - 3.142 =
    // -0.183, which is 10.5 degrees.
    d = fmodf(d + kPi, 2 * kPi);
    d += d < 0 ? kPi : -kPi;
    return fabsf(d * 57.29578f);
}

}

void CharClipUtl::AnalyzeDof(CharClipSet *set) {
    if (!set) return;
    std::list<Symbol> names;
    set->StuffBones(names);
    std::vector<DofRecord> records;
    for (Symbol n : names) {
        if (CharBones::FindType(n.Str()) == CharBones::TYPE_QUAT) records.push_back({n, Vector3(0, 0, 0), Vector3(0, 0, 0), Orv::Quat()});
    }
    for (ObjDirItr<CharClipSamples> clip(set, true); clip; ++clip) {
        bool interp = clip->GetInterp();
        // Interpolation is off during the scan, so that stored samples are measured, and is put
        // back afterwards.
        clip->SetInterp(false);
        int n = clip->Full().NumSamples();
        for (int i = 0; i < n; i++) {
            // Spreads the samples evenly over the clip: frames 0 to 30 with 4 samples give 0, 10,
            // 20 and 30. A single sample sits at the start frame.
            float frame = clip->StartFrame() + (n > 1 ? (clip->EndFrame() - clip->StartFrame()) * i / (n - 1) : 0);
            for (DofRecord &r : records) {
                void *ch = clip->GetChannel(r.name);
                if (!ch) continue;
                Orv::Quat q;
                clip->EvaluateChannel(&q, ch, frame);
                Orv::Matrix3 m;
                MakeRotMatrix(q, m);
                // A turn about one axis leaves that axis's diagonal element at 1. A quarter turn
                // about z gives (0, 0, 1), so axis becomes (1, 1, 0) and its z of 0 leads to kRotZ
                // below.
                const float diag[3] = {m.x.x, m.y.y, m.z.z};
                float *axis[3] = {&r.axis.x, &r.axis.y, &r.axis.z};
                for (int k = 0; k < 3; k++) *axis[k] = std::max(*axis[k], fabsf(diag[k] - 1));
                if (i == 0) r.ref = q;
                // q and -q are the same rotation, so q is flipped to the side of ref before their
                // angles are compared.
                if (r.ref.x * q.x + r.ref.y * q.y + r.ref.z * q.z + r.ref.w * q.w < 0) q.Set(-q.x, -q.y, -q.z, -q.w);
                Vector3 e0, e1;
                MakeEuler(r.ref, e0);
                MakeEuler(q, e1);
                r.delta.x = std::max(r.delta.x, WrapDegrees(e0.x - e1.x));
                r.delta.y = std::max(r.delta.y, WrapDegrees(e0.y - e1.y));
                r.delta.z = std::max(r.delta.z, WrapDegrees(e0.z - e1.z));
            }
        }
        clip->SetInterp(interp);
    }
    const float kThreshold = 0.001f;
    std::string text;
    for (const DofRecord &r : records) {
        TheDebug << MakeString("%s axis(%.6f %.6f %.6f) delta (%.6f %.6f %.6f)\n", r.name.Str(), r.axis.x, r.axis.y,
                               r.axis.z, r.delta.x, r.delta.y, r.delta.z);
        const char *type = nullptr;
        // Tested first: a bone held at a constant turn, or one that no clip has a channel for,
        // keeps a delta near 0 and is reported as kRotNone whatever axis says.
        if (r.delta.x < kThreshold && r.delta.y < kThreshold && r.delta.z < kThreshold) {
            type = "kRotNone";
        } else if (r.axis.z < kThreshold) {
            type = "kRotZ";
        } else if (r.axis.y < kThreshold) {
            type = "kRotY";
        } else if (r.axis.x < kThreshold) {
            type = "kRotX";
        }
        // Bones that turn about more than one axis stay out of the report.
        if (!type) continue;
        RndTransformable *bone = CharUtlFindBone(r.name.Str(), set);
        text += MakeString("%s could be type %s\n", bone ? bone->Name() : r.name.Str(), type);
    }
    if (!text.empty()) ORV_NOTIFY("%s", text.c_str());
}
