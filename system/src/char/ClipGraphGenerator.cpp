/*
 * Turns the type data of a clip set into search settings for one pair of clips, then runs the
 * search. GeneratePair puts the pair to the exclusion groups and the criteria list first, and
 * builds a distance map only when neither rules it out. The settings are members that SetCriteria
 * resets and fills for each pair it is given, so PairBeatAlign and the search must come after it.
 */
#include "char/ClipGraphGenerator.h"
#ifdef ORV_DEBUG
#include "char/CharClip.h"
#include "char/CharClipSet.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "utl/Fail.h"
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool EmptyPattern(const DataNode &n) { return n.Type() == kDataArray && (!n.Array() || n.Array()->Size() == 0); }

bool IsSelf(const DataNode &n) {
    static Symbol self("self");
    if (n.Type() == kDataSymbol) return n.Sym() == self;
    if (n.Type() != kDataArray || !n.Array() || n.Array()->Size() != 1) return false;
    const DataNode &e = n.Array()->Node(0);
    return e.Type() == kDataSymbol && e.Sym() == self;
}

bool Accepts(CharClip *c, const DataNode &pattern) { return EmptyPattern(pattern) || c->Match(pattern); }

} // namespace

// No match list accepts any pair, while a list with only its key accepts none. Otherwise one
// fitting pair of patterns is enough: (match () self) takes a clip with itself only, since the
// empty pattern fits any clip.
bool MatchPair(CharClip *a, CharClip *b, DataArray *match) {
    if (!match) return true;
    // The key, then pairs: an even size has a half pair that must not be read.
    ORV_ASSERT_MSG(((match->Size() - 1) & 1) == 0, "((matchData->Size() - 1) & 1) == 0");
    if (((match->Size() - 1) & 1) != 0 || match->Size() < 2) return false;
    for (int i = 1; i + 1 < match->Size(); i += 2) {
        const DataNode &pa = match->Node(i), &pb = match->Node(i + 1);
        bool am = Accepts(a, pa);
        if (IsSelf(pb)) {
            if (am && a == b) return true;
            continue;
        }
        if (am && Accepts(b, pb)) return true;
    }
    return false;
}

ClipGraphGenerator::ClipGraphGenerator(CharClipSet *set)
    : mClipSet(set), mTypeDef(set ? set->TypeDef() : nullptr),
      mBoneWeights(mTypeDef ? mTypeDef->FindArray("bone_weights", false) : nullptr) {
    ResetData();
}

void ClipGraphGenerator::ResetData() {
    mTries = 1;
    mMaxError = 1e30f;
    mBorder = 0;
    mBeatAlign = 0;
    mMaxFacing = 0;
    mMaxDist = 0;
    mEndDist = 0;
    mRestrict.clear();
}

// May run several times for one pair, when entries carry continue: a later entry overwrites the
// numbers it gives, while restrict nodes pile up. They are pointers into the entry, so the type
// data must outlive their use.
void ClipGraphGenerator::SetData(DataArray *e) {
    e->FindData(Symbol("max_error"), mMaxError, false);
    e->FindData(Symbol("border"), mBorder, false);
    e->FindData(Symbol("beat_align"), mBeatAlign, false);
    e->FindData(Symbol("tries"), mTries, false);
    e->FindData(Symbol("max_facing"), mMaxFacing, false);
    e->FindData(Symbol("max_dist"), mMaxDist, false);
    e->FindData(Symbol("end_dist"), mEndDist, false);
    if (DataArray *r = e->FindArray("restrict", false)) {
        for (int i = 1; i < r->Size(); i++) mRestrict.push_back(&r->Node(i));
    }
}

// Entries are tried in order and the first fit without continue ends the scan, so a cancel entry
// counts only if the scan reaches it.
bool ClipGraphGenerator::SetCriteria(CharClip *a, CharClip *b) {
    ResetData();
    DataArray *criteria = mTypeDef ? mTypeDef->FindArray("criteria", false) : nullptr;
    if (!criteria) return false;
    for (int i = 1; i < criteria->Size(); i++) {
        if (criteria->Type(i) != kDataArray) continue;
        DataArray *entry = criteria->Array(i);
        if (!entry || !MatchPair(a, b, entry->FindArray("match", false))) continue;
        if (entry->FindArray("cancel", false)) return true;
        SetData(entry);
        if (!entry->FindArray("continue", false)) return false;
    }
    return false;
}

// Two clips exclude each other when both have flags of a group but none of them in common. For a
// group of 1 and 2, flags 1 against 2 are excluded, 3 against 2 share the 2 and pass, and a clip
// with 4 is outside the group and passes.
bool ClipGraphGenerator::Excluded(CharClip *a, CharClip *b) {
    DataArray *ex = mTypeDef ? mTypeDef->FindArray("exclusions", false) : nullptr;
    for (int i = 1; ex && i < ex->Size(); i++) {
        if (ex->Type(i) != kDataArray || !ex->Array(i)) continue;
        DataArray *group = ex->Array(i);
        int mask = 0;
        for (int k = 0; k < group->Size(); k++) mask |= group->Int(k);
        int fa = a->Flags(), fb = b->Flags();
        if ((fa & mask) && (fb & mask) && !(fa & fb & mask)) return true;
    }
    return false;
}

float ClipGraphGenerator::PairBeatAlign(CharClip *a, CharClip *b) const {
    // With a setting of 0 and periods of 4 and 8 the result is max(0, 4) = 4.
    return std::max(mBeatAlign, (float)std::min(a->BeatAlignPeriod(), b->BeatAlignPeriod()));
}

ClipDistMap *ClipGraphGenerator::GeneratePair(CharClip *a, CharClip *b, ClipDistMap::Node *best,
                                              ClipDistMap::Node *worst) {
    // Removed before the checks, so a pair that is now ruled out loses its old transitions too.
    a->RemoveNodeDesc(b);
    if (Excluded(a, b) || SetCriteria(a, b)) return nullptr;
    // A restrict that fails ends the search: try comes back and the map goes.
    struct TryGuard {
        DataNode *var;
        DataNode saved;
        ~TryGuard() { *var = saved; }
    } guard{DataVariable(Symbol("try")), *DataVariable(Symbol("try"))};
    std::unique_ptr<ClipDistMap> map(new ClipDistMap(a, b, 0.1f, mBorder, PairBeatAlign(a, b), mBoneWeights));
    for (int t = 0; t < mTries; t++) {
        *guard.var = DataNode(t);
        // The facing limit is set in degrees and passed in radians: 90 becomes about 1.57.
        map->FindDists(3, b->BlendWidth() / 4, mMaxFacing * 0.017453292f, &mRestrict);
        map->FindNodes(mMaxError, mMaxDist, mEndDist);
        if (!map->Nodes().empty()) break;
    }
    map->SetNodes(best, worst);
    return map.release();
}
#endif
