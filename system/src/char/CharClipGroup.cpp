/*
 * Keeps an ordered list of clips with a mark, mWhich, on the one drawn last, and hands them out in
 * turn. GetClip() steps the mark round the list, while the search by mask starts just after the
 * mark and has MakeLru() bring its find there, so that the clips after the mark are those that
 * have waited longest. The mark may point past the end of the list, which Current() and GetClip()
 * put right. A small filter object at the end sends its directory one message when it loads.
 */
#include "char/CharClipGroup.h"
#include "obj/Data.h"
#include "obj/Msg.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Rand.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool GroupHas(Orv::Object *group, CharClip *clip) {
    // Null, or an object that is no group, counts as not holding the clip.
    CharClipGroup *g = dynamic_cast<CharClipGroup *>(group);
    return g && g->HasClip(clip);
}

}

void CharClipGroup::Init() { CharClip::sGroupHas = GroupHas; }

CharClipGroup::CharClipGroup() : mClips(this), mWhich(0) {}

int CharClipGroup::Current() const {
    int n = (int)mClips.size();
    if (n == 0) return 0;
    // An index out of range counts as the last slot, so the next one is slot 0, just where
    // GetClip() wraps to.
    return mWhich >= 0 && mWhich < n ? mWhich : n - 1;
}

CharClip *CharClipGroup::GetClip() {
    if (mClips.empty()) return nullptr;
    mWhich++;
    if (mWhich < 0 || mWhich >= (int)mClips.size()) mWhich = 0;
    return mClips[mWhich].Ptr();
}

CharClip *CharClipGroup::FindClip(int mask) {
    int n = (int)mClips.size();
    int w = Current();
    // With 4 clips and the mark on 1 the order is 2, 3, 0, 1: the clip drawn last is tried last.
    for (int k = 1; k <= n; k++) {
        int i = (w + k) % n;
        CharClip *c = mClips[i].Ptr();
        if (c && (c->Flags() & mask) == mask) {
            MakeLru(i);
            return c;
        }
    }
    return nullptr;
}

CharClip *CharClipGroup::FindClip(const char *name) {
    // Unlike the search by mask, this one leaves the order and the mark alone.
    for (ObjOwnerPtr<CharClip> &c : mClips) {
        if (c.Ptr() && !strcmp(c->Name(), name)) return c.Ptr();
    }
    return nullptr;
}

void CharClipGroup::MakeLru(int i) {
    int n = (int)mClips.size();
    if (i < 0 || i >= n) return;
    int w = Current();
    mWhich = w;
    if (i == w) return;
    if (i == (w + 1) % n) {
        mWhich = i;
        return;
    }
    CharClip *moved = mClips[i].Ptr();
    if (i > w) {
        // For A B C D E with the mark on B, picking D shifts C up and gives A B D C E, with the
        // mark on D.
        for (int k = i; k > w + 1; k--) mClips[k] = mClips[k - 1].Ptr();
        mClips[w + 1] = moved;
        mWhich = w + 1;
    } else {
        // For A B C D E with the mark on C, picking A shifts B and C down and gives B C A D E. The
        // mark keeps its index, which now holds A.
        for (int k = i; k < w; k++) mClips[k] = mClips[k + 1].Ptr();
        mClips[w] = moved;
    }
}

void CharClipGroup::Randomize() {
    int n = (int)mClips.size();
    for (int i = 0; i < n; i++) {
        // Slots before i are settled, so j is drawn from i on. mWhich keeps its number and so
        // marks whichever clip lands there.
        int j = RandomInt(i, n);
        if (j == i) continue;
        CharClip *a = mClips[i].Ptr();
        mClips[i] = mClips[j].Ptr();
        mClips[j] = a;
    }
}

void CharClipGroup::SetFlags(int mask) {
    for (ObjOwnerPtr<CharClip> &c : mClips) {
        ORV_ASSERT(c.Ptr());
        if (c.Ptr()) c->SetFlags(c->Flags() | mask);
    }
}

void CharClipGroup::DeleteRemaining(int remaining) {
    // LockAndDelete() takes a plain array of pointers, so they are copied out of the list, leaving
    // out null slots.
    std::vector<CharClip *> clips;
    clips.reserve(mClips.size());
    for (ObjOwnerPtr<CharClip> &c : mClips) {
        if (c.Ptr()) clips.push_back(c.Ptr());
    }
    if (!clips.empty()) CharClip::LockAndDelete(clips.data(), (int)clips.size(), remaining);
}

void CharClipGroup::AddClip(CharClip *clip) {
    if (!clip || HasClip(clip)) return;
    mClips.push_back(ObjOwnerPtr<CharClip>(this, clip));
}

bool CharClipGroup::HasClip(CharClip *clip) const {
    for (const ObjOwnerPtr<CharClip> &c : mClips) {
        if (c.Ptr() == clip) return true;
    }
    return false;
}

void CharClipGroup::RemoveEmpty() {
    mClips.erase(std::remove_if(mClips.begin(), mClips.end(), [](const ObjOwnerPtr<CharClip> &c) { return !c.Ptr(); }),
                 mClips.end());
}

void CharClipGroup::Replace(Orv::Object *from, Orv::Object *to) {
    Orv::Object::Replace(from, to);
    CharClip *clip = dynamic_cast<CharClip *>(to);
    for (ObjOwnerPtr<CharClip> &c : mClips) {
        // The new clip takes over the old one's slot, so the order holds. If `to` is no clip, the
        // slot becomes null and is then removed.
        if (c.Target() == from) c = clip;
    }
    RemoveEmpty();
}

DataNode CharClipGroup::Handle(DataArray *msg, bool warn) {
    static Symbol get_clip("get_clip"), delete_remaining("delete_remaining"), get_size("get_size"), has_clip("has_clip"),
        find_clip("find_clip"), add_clip("add_clip");
    Symbol m = msg->Sym(1);
    if (m == get_clip) return DataNode((Orv::Object *)GetClip());
    if (m == delete_remaining) {
        DeleteRemaining(msg->Int(2));
        return DataNode(0);
    }
    if (m == get_size) return DataNode(NumClips());
    if (m == has_clip) return DataNode(HasClip(dynamic_cast<CharClip *>(msg->GetObj(2))) ? 1 : 0);
    if (m == find_clip) return DataNode((Orv::Object *)FindClip(msg->Int(2)));
    if (m == add_clip) {
        AddClip(dynamic_cast<CharClip *>(msg->GetObj(2)));
        return DataNode(0);
    }
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharClipGroup::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol clips("clips");
    if (path->Type(0) == kDataSymbol && path->Sym(0) == clips) {
        bool ok = PropSync(mClips, val, path, 1, op);
        // A set or insert of something that is no clip leaves nothing to draw.
        if (op & (kPropSet | kPropInsert)) RemoveEmpty();
        return ok;
    }
    return false;
}

void CharClipGroup::Save(BinStream &s) {
    s << CLIP_GROUP_REV;
    Orv::Object::Save(s);
    // Load() reads the count and the clips as one vector and mWhich after it, so these writes must
    // keep their order.
    s << (int)mClips.size();
    for (ObjOwnerPtr<CharClip> &c : mClips) s << c;
    s << mWhich;
}

void CharClipGroup::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharClipGroup *g = dynamic_cast<const CharClipGroup *>(from);
    if (!g) return;
    mClips.Resize((int)g->mClips.size());
    // Only pointers are copied: both groups then refer to the same clips.
    for (size_t i = 0; i < g->mClips.size(); i++) mClips[i] = g->mClips[i].Ptr();
    mWhich = g->mWhich;
}

void CharClipGroup::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    s >> mClips;
    // Names that found no clip are dropped.
    RemoveEmpty();
    s >> mWhich;
}

DataNode CharClipFilter::Handle(DataArray *msg, bool warn) {
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharClipFilter::SyncProperty(DataArray *, DataNode &, PropOp) { return false; }

void CharClipFilter::Save(BinStream &s) { Orv::Object::Save(s); }

void CharClipFilter::Copy(const Orv::Object *from, Orv::CopyType type) { Orv::Object::Copy(from, type); }

void CharClipFilter::Load(BinStream &s) {
    Orv::Object::Load(s);
    static Symbol filter_clips("filter_clips");
    // A filter that is in no directory has nobody to ask.
    if (Dir()) Dir()->Handle(Message(filter_clips), false);
}
