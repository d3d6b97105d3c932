/*
 * Measures how far apart the poses of two clips are at every allowed pair of sampled frames, and
 * picks the closest pairs as transition nodes from clip A to clip B. The constructor lays out a
 * grid, columns along A and rows along B, with each cell marked invalid. FindDists fills the
 * cells, FindNodes chooses nodes from them and SetNodes writes the nodes into clip A. Keep that
 * order, since each stage reads what the last one left in mDists or mNodes. Draw shows the grid,
 * the nodes and the driver's current place without changing them.
 */
#include "char/ClipDistMap.h"
#ifdef ORV_DEBUG
#include "char/CharBonesMeshes.h"
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharUtl.h"
#include "math/Rect.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjUtl.h"
#include "render/Rnd.h"
#include "render/Trans.h"
#include "os/Debug.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

const float kPi = 3.14159265358979f;

// Brings an angle in radians into the half turn either side of zero: 3.5 becomes about -2.78. fmod
// keeps the sign of its first argument, hence the two ways back.
float Wrap(float x) {
    float r = std::fmod(x + kPi, 2 * kPi);
    return r < 0 ? r + kPi : r - kPi;
}

// The remainder brought into [0, period).
int PosMod(int a, int period) {
    // C++ gives a negative remainder for a negative operand: -3 % 8 is -3, which becomes 5.
    int r = a % period;
    return r < 0 ? r + period : r;
}

} // namespace

bool DistMapNodeSort(const ClipDistMap::Node &a, const ClipDistMap::Node &b) { return a.frameA < b.frameA; }

// The new cells are left uninitialised, so the caller has to fill them before reading. A zero or
// negative size leaves no storage at all.
void ClipDistMap::Array2d::Resize(int width, int height) {
    delete[] mData;
    mData = nullptr;
    mWidth = width;
    mHeight = height;
    if (width > 0 && height > 0) mData = new float[(size_t)width * height];
}

ClipDistMap::ClipDistMap(CharClip *a, CharClip *b, float step, float border, float beatAlign, DataArray *weights)
    : mClipA(a), mClipB(b), mClipSet(a ? a->GetCharClipSet() : nullptr), mWeightData(weights), mAStart(0), mAEnd(0),
      mBStart(0), mBEnd(0), mStep(step), mLargestDist(0), mMaxError(kInvalid), mBeatAlign(beatAlign), mBeatOffset(0),
      mBeatPeriod(0) {
    // A step of 0 or less would make an endless or negative grid: none at all.
    if (!(step > 0) || !a || !b) {
        // Also reached when a clip is missing, whatever the step. No grid is allocated, and
        // FindDists returns early on an empty grid.
        TheDebug.Notify(MakeString("ClipDistMap: step %g refused", step));
        mStep = 1;
        return;
    }
    // These calls also set the start and end frames of A and B, so they must come before anything
    // that converts between frames and cells.
    int w = CalcWidth(border), h = CalcHeight(border);
    if (w > kMaxCells || h > kMaxCells) {
        TheDebug.Notify(MakeString("ClipDistMap: %d x %d cells refused (at most %d x %d)", w, h, kMaxCells, kMaxCells));
        mAEnd = mAStart;
        mBEnd = mBStart;
        return;
    }
    mDists.Resize(w, h);
    // Nothing is valid before FindDists.
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) mDists(i, j) = kInvalid;
    // Alignment as a whole number of cells, rounded to the nearest: a beatAlign of 1 with a step
    // of 0.25 gives 4. The offset is the remainder that i - j must have for a pair to be in phase.
    mBeatPeriod = (int)(beatAlign / step + 0.5f);
    if (mBeatPeriod != 0) mBeatOffset = PosMod((int)IndexA(0) - (int)IndexB(0), mBeatPeriod);
}

namespace {

// Sets the range over one clip and gives its sample count.
int CalcRange(CharClip *clip, float border, float step, float &start, float &end) {
    // The start is rounded down to a multiple of step, so the samples of both clips fall on one
    // common lattice and phases can be compared by index alone. With step 0.25, a start of 0.3
    // becomes 0.25; a limit of 2.1 then gives ceil(7.4) = 8 samples and an end of 2.25. The end is
    // exclusive: the last sample is at 2.0.
    start = clip->StartFrame() + border;
    float rem = std::fmod(start, step);
    if (rem < 0) rem += step;
    start -= rem;
    float limit = clip->EndFrame() - border;
    float n = std::ceil((limit - start) / step);
    // Past the cap counts as refused by the caller; keep the int in range.
    int count = !(n > 0) ? 0 : n > 1e8f ? 100000000 : (int)n;
    end = start + count * step;
    return count;
}

} // namespace

int ClipDistMap::CalcWidth(float border) { return CalcRange(mClipA, border, mStep, mAStart, mAEnd); }
int ClipDistMap::CalcHeight(float border) { return CalcRange(mClipB, border, mStep, mBStart, mBEnd); }

bool ClipDistMap::BeatAligned(int i, int j) const {
    // A period under half a step has no phases: every pair is in phase.
    if (mBeatPeriod == 0) return true;
    // Only the difference of the indices counts, so stepping both by one keeps the phase. With
    // period 4 and offset 1, the pairs (5, 0) and (0, 3) both match, as 5 and -3 both leave 1.
    return PosMod(i - j, mBeatPeriod) == mBeatOffset;
}

// Weighs each bone by the length of its local offset, times the second element of its entry in
// criteria if there is one. The weights are scaled to average 1: lengths 1 and 3 give 0.5 and 1.5.
// FindDists relies on that average to keep its result in units of distance.
void FindWeights(const std::vector<RndTransformable *> &bones, std::vector<float> &weights, DataArray *criteria) {
    weights.resize(bones.size());
    float sum = 0;
    for (size_t k = 0; k < bones.size(); k++) {
        float factor = 1;
        if (criteria) {
            if (DataArray *e = criteria->FindArray(Symbol(bones[k]->Name()), false)) {
                if (e->Size() > 1) factor = e->Float(1);
            }
        }
        weights[k] = Length(bones[k]->LocalXfm().v) * factor;
        sum += weights[k];
    }
    if (bones.empty()) return;
    if (sum == 0 || !std::isfinite(sum)) {
        // No lengths to go by: every bone counts the same.
        for (float &w : weights) w = 1;
        return;
    }
    float scale = (float)bones.size() / sum;
    for (float &w : weights) w *= scale;
}

// Fills an entry once and returns at once on later calls, so a frame is posed a single time
// however many cells use it. It moves the clip set's own bones, which is why FindDists holds a
// bone saver around it.
void ClipDistMap::GenerateDistEntry(CharBonesMeshes &bones, DistEntry &e, int index, CharClip *clip, int samples,
                                    float spacing, const std::vector<RndTransformable *> &list) {
    if (e.Generated()) return;
    // If A and B are the same clip, B's entries take the first branch too. That does no harm,
    // because one clip with one border and step gives both axes the same range.
    e.frame = clip == mClipA ? BeatA(index) : BeatB(index);
    static Symbol facing("bone_facing.rotz");
    void *channel = clip->GetChannel(facing);
    float w = clip->BlendWidth();
    // Four facings, a third of the blend width apart, from half a width before the frame to half a
    // width after. A clip without the channel counts as facing 0 throughout.
    for (int k = 0; k < 4; k++) {
        float v = 0;
        if (channel) clip->EvaluateChannel(&v, channel, e.frame - w / 2 + k * w / 3);
        e.facing[k] = Wrap(v);
    }
    e.pos.resize(list.size() * samples);
    for (int p = 0; p < samples; p++) {
        // With 4 samples spaced 0.25 the poses run from frame - 0.5 to frame + 0.25.
        float t = e.frame - spacing * samples / 2 + p * spacing;
        // Resetting and zeroing before every sample keeps the previous pose out of this one, as
        // ScaleAdd adds to what the bones already hold.
        CharUtlResetTransform(mClipSet);
        bones.Zero();
        clip->ScaleAdd(bones, 1, t, 0);
        bones.PoseMeshes();
        // Stored pose after pose, with the bones in list order; FindDists gets the bone back as k
        // % list.size().
        for (size_t b = 0; b < list.size(); b++) e.pos[p * list.size() + b] = list[b]->WorldXfm().v;
    }
}

void ClipDistMap::FindDists(int samples, float spacing, float maxFacing, std::vector<DataNode *> *restricts) {
    mLargestDist = 0;
    int w = Width(), h = Height();
    if (!mClipSet || w == 0 || h == 0 || samples < 1) return;
    // Declared before the temporary bones, so it is destroyed after them.
    CharUtlBoneSaver saver(mClipSet);
    // Held so that a failing restrict still takes it away and puts the variables back.
    std::unique_ptr<CharBonesMeshes> tmp(new CharBonesMeshes);
    tmp->SetName(NextName("tmp_bones", mClipSet), mClipSet);
    mClipSet->StuffBones(*tmp);

    std::vector<RndTransformable *> list;
    for (ObjDirItr<RndTransformable> t(mClipSet, true); t; ++t) {
        if (!strncasecmp(t->Name(), "bone_", 4)) list.push_back(t);
    }

    // The order is fixed by the loop below, which fills the variables by position.
    static const char *const kVars[] = {"a_start", "a_end", "b_start", "b_end", "a_middle", "b_middle", "delta"};
    struct VarGuard {
        DataNode *vars[7];
        float saved[7];
        VarGuard() {
            for (int v = 0; v < 7; v++) {
                vars[v] = DataVariable(Symbol(kVars[v]));
                saved[v] = vars[v]->Type() == kDataFloat || vars[v]->Type() == kDataInt ? vars[v]->LiteralFloat() : 0;
            }
        }
        ~VarGuard() {
            for (int v = 0; v < 7; v++) *vars[v] = DataNode(saved[v]);
        }
    } guard;
    DataNode **vars = guard.vars;

    // B's entries last for the whole run while A's last for one column, so the clips are posed for
    // at most w + h frames instead of for every cell.
    std::vector<DistEntry> bEntries(h);
    mWeights.clear();
    float aMiddle = (mClipA->StartFrame() + mClipA->EndFrame()) / 2;
    float bMiddle = (mClipB->StartFrame() + mClipB->EndFrame()) / 2;
    for (int i = 0; i < w; i++) {
        DistEntry aEntry;
        float a = BeatA(i);
        for (int j = 0; j < h; j++) {
            float b = BeatB(j);
            mDists(i, j) = kInvalid;
            if (mBeatAlign != 0 && !BeatAligned(i, j)) continue;
            // The restrict expressions see the pair through the variables: a_start is the distance
            // from the start of A's range, not a frame, so frame 3.5 in a range from 2 gives 1.5.
            // One expression evaluating to 0 rejects the pair. This runs before the costly posing.
            if (restricts && !restricts->empty()) {
                *vars[0] = DataNode(a - mAStart);
                *vars[1] = DataNode(mAEnd - a);
                *vars[2] = DataNode(b - mBStart);
                *vars[3] = DataNode(mBEnd - b);
                *vars[4] = DataNode(a - aMiddle);
                *vars[5] = DataNode(b - bMiddle);
                *vars[6] = DataNode(a - b);
                bool rejected = false;
                for (DataNode *n : *restricts) {
                    if (n->Evaluate().Int() == 0) {
                        rejected = true;
                        break;
                    }
                }
                if (rejected) continue;
            }
            GenerateDistEntry(*tmp, bEntries[j], j, mClipB, samples, spacing, list);
            GenerateDistEntry(*tmp, aEntry, i, mClipA, samples, spacing, list);
            if (maxFacing > 0) {
                const DistEntry &B = bEntries[j];
                // Follows the facing through the blend: from A's first facing, adding the turn of
                // each third with B's share rising from 1/3 to 2/3 to 1. If A stays at 0 while B
                // turns 0.1 per third up to 0.3, the prediction is 0.2, which is 0.1 off. Wrapping
                // each turn avoids a false full circle where the angle jumps.
                float predicted = aEntry.facing[0];
                for (int k = 1; k <= 3; k++) {
                    float f = k / 3.0f;
                    predicted += (1 - f) * Wrap(aEntry.facing[k] - aEntry.facing[k - 1]) +
                                 f * Wrap(B.facing[k] - B.facing[k - 1]);
                }
                if (std::fabs(Wrap(predicted - B.facing[3])) > maxFacing) continue;
            }
            // Worked out once per run, after a pair has been posed, because it reads the bones'
            // local offsets.
            if (mWeights.empty()) FindWeights(list, mWeights, mWeightData);
            const std::vector<Vector3> &pa = aEntry.pos, &pb = bEntries[j].pos;
            size_t m = pa.size();
            // Weighted root mean square over all poses and bones. As the weights average 1, bones
            // that are all 2 units apart give exactly 2.
            float sum = 0;
            for (size_t k = 0; k < m; k++) {
                Vector3 d = pa[k] - pb[k];
                sum += mWeights[k % list.size()] * Dot(d, d) / (float)m;
            }
            float dist = m ? std::sqrt(sum) : 0;
            if (dist > mLargestDist) mLargestDist = dist;
            mDists(i, j) = dist;
        }
    }
}

// Searches the A frames from `from` up to, not including, `to`, against all of B. The error must
// be strictly below maxError; ties go to the earliest A frame, then the latest B frame. Invalid
// cells are passed over only while maxError is no greater than kInvalid. node.err is overwritten
// even when nothing is found.
bool ClipDistMap::FindBestNode(float maxError, float from, float to, Node &node) const {
    if (!(to > from)) return false;
    node.err = maxError;
    int lo = std::max(0, (int)IndexA(from));
    int hi = std::min(Width(), (int)IndexA(to));
    for (int i = lo; i < hi; i++) {
        for (int j = Height() - 1; j >= 0; j--) {
            float c = mDists(i, j);
            if (c < node.err) {
                node.frameA = BeatA(i);
                node.frameB = BeatB(j);
                node.err = c;
            }
        }
    }
    return node.err < maxError;
}

void ClipDistMap::FindBestNodeRecurse(float maxError, float minDist, float minSpan, float from, float to) {
    ORV_ASSERT(minDist > 0);
    // Without a spacing the halves would never shrink.
    if (!(minDist > 0)) return;
    if (to - from <= minSpan) return;
    // A narrow gap is widened to at least minSpan + minDist before searching, so it may reach past
    // its own limits. With minDist 0.9 and minSpan 0.2, the gap 0 to 0.6 is searched from -0.5 to
    // 1.1.
    float low = std::min(from, to - minSpan - minDist);
    float high = std::max(to, from + minSpan + minDist);
    Node n;
    if (!FindBestNode(maxError, low, high, n)) return;
    // A widened window can find a column that is already taken; stopping there avoids duplicates
    // and ends this branch.
    for (const Node &o : mNodes) {
        if (o.frameA == n.frameA) return;
    }
    mNodes.push_back(n);
    // Both remaining sides keep minDist away from the new node: a node at 1.5 in 0 to 4 leaves 2.4
    // to 4 and 0 to 0.6.
    FindBestNodeRecurse(maxError, minDist, minSpan, n.frameA + minDist, to);
    FindBestNodeRecurse(maxError, minDist, minSpan, from, n.frameA - minDist);
}

void ClipDistMap::FindNodes(float maxError, float maxDist, float endDist) {
    mNodes.clear();
    mMaxError = maxError;
    // A maxDist of 2 gives a spacing of 0.9 and a minimum span of 0.2. With maxDist 0 the spacing
    // is kInvalid, so as long as that exceeds the length of the clip, one best node is kept.
    float m = maxDist == 0 ? kInvalid : 0.45f * maxDist;
    FindBestNodeRecurse(maxError, m, maxDist - 2 * m, mAStart, mAEnd);
    std::sort(mNodes.begin(), mNodes.end(), DistMapNodeSort);
    if (mNodes.empty()) return;
    float reach = maxDist == 0 ? kInvalid : endDist != 0 ? endDist : maxDist;
    // Tries for a node near the end of A: with an end at 16, endDist 1 and the last node at 14, it
    // searches 15 to 16. If nothing there is under maxError, the list stays as it was.
    if (reach > 0 && mNodes.back().frameA < mAEnd - reach) {
        Node n;
        if (FindBestNode(maxError, mAEnd - reach, mAEnd, n)) {
            mNodes.push_back(n);
            std::sort(mNodes.begin(), mNodes.end(), DistMapNodeSort);
        }
    }
    // Drops an inner node when its neighbours are less than maxDist apart without it; the first
    // and last stay. With maxDist 4, nodes 0, 1.8, 3.6 and 7 lose 1.8. The index stays put after
    // an erase, to test the node that moved into its place.
    for (size_t k = 1; k + 1 < mNodes.size();) {
        if (mNodes[k + 1].frameA - mNodes[k - 1].frameA < maxDist) {
            mNodes.erase(mNodes.begin() + k);
        } else {
            k++;
        }
    }
}

// Replaces earlier nodes from A to B. best and worst may be null, and change only when a node
// beats the err they already hold, so the caller must seed them and can carry them over several
// maps.
void ClipDistMap::SetNodes(Node *best, Node *worst) {
    mClipA->RemoveNodeDesc(mClipB);
    CharClip::NodeDesc *desc = mClipA->GetNodeDesc(mClipB);
    // Nodes are stored half a blend width early, so the blend is centred on the matched frames:
    // with width 1, a match at 8 is stored as 7.5.
    float half = mClipB->BlendWidth() / 2;
    for (const Node &n : mNodes) {
        if (best && n.err < best->err) *best = n;
        if (worst && n.err > worst->err) *worst = n;
        CharClip::AddNode(desc, n.frameA - half, n.frameB - half);
    }
}

bool ClipDistMap::LocalMin(int i, int j) const {
    float c = mDists(i, j);
    if (c == kInvalid) return false;
    int w = Width(), h = Height();
    // With beat alignment the neighbours along the diagonal are the ones sure to share this cell's
    // phase, so only those two are compared.
    if (mBeatAlign != 0 && BeatAligned(i, j)) {
        if (i > 0 && j > 0 && mDists(i - 1, j - 1) < c) return false;
        if (i + 1 >= w || j + 1 >= h) return true;
        return !(mDists(i + 1, j + 1) < c);
    }
    for (int dj = -1; dj <= 1; dj++) {
        for (int di = -1; di <= 1; di++) {
            if (!di && !dj) continue;
            int x = i + di, y = j + dj;
            if (x < 0 || y < 0 || x >= w || y >= h) continue;
            float o = mDists(x, y);
            // Equal neighbours do not disqualify a cell, so a flat area is marked throughout.
            if (o != kInvalid && o < c) return false;
        }
    }
    return true;
}

// Walks the driver's entries from newest to oldest. With first set the newest entry of the clip
// wins, otherwise the oldest; without a driver or a matching entry the clip's start frame is
// returned.
float ClipDistMap::ClipFrame(CharClip *clip, CharDriver *driver, bool first) {
    float frame = clip->StartFrame();
    bool found = false;
    for (CharClipDriver *e = driver ? driver->First() : nullptr; e; e = e->mOlder) {
        if (e->mClip != clip) continue;
        if (first && found) continue;
        frame = e->mFrame;
        found = true;
    }
    return frame;
}

void ClipDistMap::DrawDot(float x, float y, float a, float b, const Orv::Color &c) {
    // A cell is 2 by 2 pixels and B runs upwards. The dot sits one pixel left and down of its
    // cell, which Draw cancels for nodes by passing x + 1 and y - 1.
    TheRnd->DrawRect(Orv::Rect(x - 1 + 2 * IndexA(a), y + 1 + 2 * (Height() - 1 - IndexB(b)), 2, 2), c, nullptr,
                     nullptr, nullptr);
}

void ClipDistMap::Draw(float x, float y, CharDriver *driver) {
    int w = Width(), h = Height();
    auto rect = [](float rx, float ry, float rw, float rh, const Orv::Color &c) {
        TheRnd->DrawRect(Orv::Rect(rx, ry, rw, rh), c, nullptr, nullptr, nullptr);
    };
    Orv::Color white(1, 1, 1, 1), black(0, 0, 0, 1);
    rect(x - 1, y - 1, 1, 2 * h + 2, white);
    rect(x + 2 * w, y - 1, 1, 2 * h + 2, white);
    rect(x - 1, y - 1, 2 * w + 2, 1, white);
    rect(x - 1, y + 2 * h, 2 * w + 2, 1, white);
    // Ticks mark the whole beats along both axes.
    for (float f = std::ceil(BeatA(0)); f < BeatA(w); f += 1) rect(x + 2 * IndexA(f), y + 2 * h, 2, 1, black);
    for (float f = std::ceil(BeatB(0)); f < BeatB(h); f += 1) rect(x - 1, y + 2 * (h - 1 - IndexB(f)), 1, 2, black);
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            float c = mDists(i, j);
            if (c == kInvalid) continue;
            // All cells at distance 0 draw at full brightness.
            float level = mLargestDist > 0 ? (mLargestDist - c) / mLargestDist : 1;
            // Closer poses are brighter: with a largest distance of 10, a cell at 4 has level 0.6.
            // Cells over the error limit of the last FindNodes turn red, here at 0.8.
            Orv::Color col = c > mMaxError ? Orv::Color(0.5f * level + 0.5f, 0, 0, 1) : Orv::Color(level, level, level, 1);
            rect(x + 2 * i, y + 2 * (h - 1 - j), 2, 2, col);
        }
    }
    // Later passes paint over earlier ones: yellow minima over the cells, red nodes over those,
    // and the playing place last.
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            if (LocalMin(i, j)) rect(x + 2 * i, y + 2 * (h - 1 - j), 2, 2, Orv::Color(1, 1, 0, 1));
    for (const Node &n : mNodes) DrawDot(x + 1, y - 1, n.frameA, n.frameB, Orv::Color(1, 0, 0, 1));
    if (driver && driver->FirstPlaying()) {
        float a = ClipFrame(mClipA, driver, false), b = ClipFrame(mClipB, driver, true);
        // When a clip is mapped against itself and a single entry is playing, both lookups give
        // the same frame; B is then shown at the start of its range.
        if (mClipA == mClipB && a == b) b = mBStart;
        DrawDot(x, y, a, b, Orv::Color(0, 1, 1, 1));
    }
}
#endif
