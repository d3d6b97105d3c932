/*
 * Lays out a track's beat lines once and shows those near the present with pooled meshes.
 * ObjectPlacer walks the measure map and adds lines in ascending order; TrackObjects keeps a
 * window, mBegin to mEnd, of objects that hold a rep from LinePool. Poll moves both ends of the
 * window as the song advances, and Jump empties it and finds its new place. Placement reads
 * TheSongDB, so the song has to be loaded and published before a TrackObjects is made.
 */
#include "game/track/BeatLines.h"
#include "game/play/SongDBInterface.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/TrackConfig.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "utl/Fail.h"
#include "utl/MeasureMap.h"
#include <algorithm>

namespace {
// Indexed by ObjectType, so the order has to follow that enum.
const char *const kLineTemplates[kNumLineTypes] = {"quarter_beat_line5.mesh", "half_beat_line5.mesh",
                                                   "beat_line5.mesh", "bar_line5.mesh"};
}

MeshRep::MeshRep(RndMesh *temp) {
    mMesh = dynamic_cast<RndMesh *>(Orv::Object::NewObject(Symbol("Mesh")));
    if (!mMesh) ORV_FAIL("Could not make a line's mesh");
    mMesh->Copy(temp, Orv::kCopyInstance);
}

MeshRep::~MeshRep() { delete mMesh; }

void MeshRep::Add(float ms, RndGroup *group, float x, float y, float yScale) {
    Transform &xfm = mMesh->LocalXfm();
    xfm.v.x = x;
    xfm.v.y = y;
    xfm.m.y.y = yScale;
    mMesh->SetDirty();
    group->AddObject(mMesh, nullptr);
    mMesh->SetTransParent(group, false);
}

void MeshRep::Remove(RndGroup *group) {
    group->RemoveObject(mMesh);
    mMesh->SetTransParent(nullptr, false);
}

LinePool::LinePool() {
    for (int i = 0; i < kNumLineTypes; i++) {
        mTemplates[i] = FindTrackObject<RndMesh>(kLineTemplates[i]);
        UnhookAllParents(mTemplates[i]);
    }
}

LinePool::~LinePool() {
    for (auto &list : mFree) {
        for (TrackRep *r : list) delete r;
        list.clear();
    }
}

// Makes a rep only when none of the type is free, so the count settles at the most lines of that
// type shown at once. A reused rep keeps its old transform until Add overwrites it.
TrackRep *LinePool::Get(ObjectType type) {
    std::vector<TrackRep *> &list = mFree[type];
    if (list.empty()) return new MeshRep(mTemplates[type]);
    TrackRep *r = list.back();
    list.pop_back();
    return r;
}

void LinePool::Return(ObjectType type, TrackRep *rep) { mFree[type].push_back(rep); }

TrackObjects::TrackObjects(RndGroup *group, const TrackConfig &config)
    : mBegin(0), mEnd(0), mGroup(group), mPool(nullptr), mTrackConfig(config) {
    mConfig = SystemConfig(Symbol("track_graphics"));
    mHorizon = mConfig->FindArray(Symbol("horizon_y"))->Float(1);
    mRemoval = mConfig->FindArray(Symbol("remove_y"))->Float(1);
    ObjectPlacer placer;
    placer.Place(*this, config);
    mPool = new LinePool;
}

// The track may have deleted the group already: a mesh leaves its groups as it goes.
TrackObjects::~TrackObjects() {
    // A rep is held either by its object or by the pool's free list, never both, so it is deleted
    // once.
    for (TrackObject &o : mObjects) delete o.rep;
    mObjects.clear();
    delete mPool;
}

void TrackObjects::AddObject(int tick, ObjectType type) {
    TrackObject o = {TheSongDB->TickToTime((float)tick) * mTrackConfig.GemSpacing(), type, nullptr};
    mObjects.push_back(o);
}

void TrackObjects::Poll(float ms) {
    // y is time scaled by the gem spacing. At a spacing of 0.1 and 2000 ms, p is 200; a horizon of
    // 100 then brings in lines below y 300, those before 3000 ms.
    float p = ms * mTrackConfig.GemSpacing();
    CullObjects(p + mRemoval);
    float horizon = p + mHorizon;
    while (mEnd < (int)mObjects.size() && mObjects[mEnd].y < horizon) AdvanceEnd(ms);
    for (int i = mBegin; i < mEnd; i++) {
        if (mObjects[i].rep) mObjects[i].rep->Poll(ms, horizon - mObjects[i].y);
    }
}

void TrackObjects::CullObjects(float limit) {
    for (int i = mBegin; i < mEnd; i++) {
        TrackObject &o = mObjects[i];
        if (!o.rep || !(o.y < limit)) continue;
        o.rep->Remove(mGroup);
        mPool->Return(o.type, o.rep);
        o.rep = nullptr;
        // Objects lie in ascending y, so the ones to cull sit at the front and the window closes
        // up behind them.
        if (i == mBegin) mBegin++;
    }
}

void TrackObjects::AssignRep(TrackObject &obj) {
    obj.rep = mPool->Get(obj.type);
    ORV_ASSERT_MSG(obj.rep, "obj.rep");
}

void TrackObjects::AdvanceEnd(float ms) {
    TrackObject &o = mObjects[mEnd];
    ORV_ASSERT_MSG(o.rep == nullptr, "obj.rep == NULL");
    AssignRep(o);
    o.rep->Add(ms, mGroup, 0.0f, o.y, 1.0f);
    mEnd++;
}

void TrackObjects::AdvanceBegin() {
    TrackObject &o = mObjects[mBegin];
    if (o.rep) {
        o.rep->Remove(mGroup);
        mPool->Return(o.type, o.rep);
        o.rep = nullptr;
    }
    mBegin++;
}

// Hands back every rep, then sets an empty window at the first line above the removal limit; the
// next Poll fills it. The binary search relies on ascending y.
void TrackObjects::Jump(float ms) {
    while (mBegin < mEnd) AdvanceBegin();
    float key = ms * mTrackConfig.GemSpacing() + mRemoval;
    auto it = std::upper_bound(mObjects.begin(), mObjects.end(), key,
                               [](float k, const TrackObject &o) { return k < o.y; });
    mBegin = mEnd = (int)(it - mObjects.begin());
}

ObjectPlacer::ObjectPlacer()
    : mMeasure(0), mBeat(0), mTick(0), mTimeSig(0), mMeasureMap(TheSongDB->GetMeasureMap()) {}

void ObjectPlacer::Place(TrackObjects &objects, const TrackConfig &config) {
    mMeasure = mBeat = mTick = 0;
    mTimeSig = 0;
    int end = TheSongDB->GetSongDurationTick();
    if (end <= 0 || !mMeasureMap) return;
    int tick = 0;
    do {
        objects.AddObject(tick, GetCurrentLine());
        IncrementMBT();
        int next = mMeasureMap->MeasureBeatTickToTick(mMeasure, mBeat, mTick);
        // A map that does not move forward would place lines for ever.
        if (next <= tick) break;
        tick = next;
    } while (tick < end);
}

ObjectType ObjectPlacer::GetCurrentLine() const {
    // Tested first, because the half-beat of a measure's first beat also has mBeat at 0 and would
    // pass for a bar line.
    if (mTick == kTicksPerHalfBeat) return kHalfBeatLine;
    if (mBeat != 0) return kBeatLine;
    return kBarLine;
}

void ObjectPlacer::IncrementMBT() {
    mTick += kTicksPerHalfBeat;
    if (mTick < kTicksPerBeat) return;
    mTick = 0;
    mBeat++;
    if (mBeat == GetBeatsPerMeasure()) {
        mBeat = 0;
        mMeasure++;
        IncrementTimeSig();
    }
}

void ObjectPlacer::IncrementTimeSig() {
    int n = mMeasureMap->GetNumTimeSignaturePoints();
    ORV_ASSERT_MSG(n > 0, "numSigs > 0");
    // One step at most is enough, as this runs at each new measure. If 3/4 takes over from 4/4 at
    // measure 8, mTimeSig moves on as mMeasure becomes 8, and that measure wraps after three
    // beats.
    if (mTimeSig < n - 1 && mMeasureMap->GetTimeSignaturePoint(mTimeSig + 1).mMeasure == mMeasure) mTimeSig++;
}

int ObjectPlacer::GetBeatsPerMeasure() const {
    const MeasureMap::TimeSigChange &sig = mMeasureMap->GetTimeSignaturePoint(mTimeSig);
    // The numerator counts beats of kTicksPerBeat only when the beat is a quarter note.
    ORV_ASSERT_MSG(sig.mDenominator == 4, "sig.mDenom == 4");
    return sig.mNumerator;
}
