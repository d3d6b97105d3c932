#pragma once
#include <vector>

class DataArray;
class MeasureMap;
class RndGroup;
class RndMesh;
class TrackConfig;

// The lines across the highway: a bar line on each measure's first beat, a beat line on every
// other beat and a half-beat line between. Every line of the song is placed once; only those
// between the removal offset and the horizon hold a mesh, taken from a pool per kind.
enum ObjectType { kQuarterBeatLine = 0, kHalfBeatLine = 1, kBeatLine = 2, kBarLine = 3, kNumLineTypes = 4 };

static const int kTicksPerBeat = 480;
static const int kTicksPerHalfBeat = 240;
static const int kTicksPerQuarterBeat = 120;

// What shows one line.
class TrackRep {
public:
    virtual ~TrackRep() {}
    virtual void Poll(float ms, float fromHorizon) = 0;
    virtual void Add(float ms, RndGroup *group, float x, float y, float yScale) = 0;
    virtual void Remove(RndGroup *group) = 0;
};

// A line as a copy of its kind's template mesh.
class MeshRep : public TrackRep {
public:
    explicit MeshRep(RndMesh *temp);
    ~MeshRep() override;
    void Poll(float ms, float fromHorizon) override {}
    void Add(float ms, RndGroup *group, float x, float y, float yScale) override;
    void Remove(RndGroup *group) override;
    RndMesh *Mesh() const { return mMesh; }

private:
    RndMesh *mMesh;
};

// Free line meshes per kind; a kind's first meshes are made as they are first needed.
class LinePool {
public:
    LinePool();
    ~LinePool();
    LinePool(const LinePool &) = delete;
    LinePool &operator=(const LinePool &) = delete;
    TrackRep *Get(ObjectType type);
    void Return(ObjectType type, TrackRep *rep);
    int Free(ObjectType type) const { return (int)mFree[type].size(); }
    RndMesh *Template(ObjectType type) const { return mTemplates[type]; }

private:
    std::vector<TrackRep *> mFree[kNumLineTypes];
    RndMesh *mTemplates[kNumLineTypes];
};

class TrackObjects {
public:
    struct TrackObject {
        float y;
        ObjectType type;
        TrackRep *rep;
        bool operator<(const TrackObject &o) const { return y < o.y; }
    };

    TrackObjects(RndGroup *group, const TrackConfig &config);
    ~TrackObjects();
    TrackObjects(const TrackObjects &) = delete;
    TrackObjects &operator=(const TrackObjects &) = delete;

    void AddObject(int tick, ObjectType type);
    void Poll(float ms);
    void Jump(float ms);

    const std::vector<TrackObject> &Objects() const { return mObjects; }
    int Begin() const { return mBegin; }
    int End() const { return mEnd; }
    LinePool &Pool() { return *mPool; }

private:
    void CullObjects(float limit);
    void AdvanceEnd(float ms);
    void AdvanceBegin();
    void AssignRep(TrackObject &obj);

    std::vector<TrackObject> mObjects;
    int mBegin;
    int mEnd;
    RndGroup *mGroup;
    DataArray *mConfig;
    LinePool *mPool;
    const TrackConfig &mTrackConfig;
    float mHorizon;
    float mRemoval;
};

// Walks the song's measure map in half beats, from the start to the song's end.
class ObjectPlacer {
public:
    ObjectPlacer();
    void Place(TrackObjects &objects, const TrackConfig &config);
    ObjectType GetCurrentLine() const;
    void IncrementMBT();
    void IncrementTimeSig();
    int GetBeatsPerMeasure() const;

private:
    int mMeasure;
    int mBeat;
    int mTick;
    int mTimeSig;
    const MeasureMap *mMeasureMap;
};
