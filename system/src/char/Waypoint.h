#pragma once
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "render/Draw.h"
#include "render/Trans.h"
#include <vector>

// A marked place on the stage: a world place and facing, a tolerance shape around them (a
// circle, or a rectangle when y_radius is above 0) and an angle either side of the facing, a
// bit mask of what kind of place it is, and directed connections that make the walking graph.
// Every live waypoint is on one global list whose order the queries follow. The searches share
// statics: one runs at a time.
class Waypoint : public RndDrawable, public RndTransformable {
    ORV_DECLARE_OBJECT(Waypoint)
public:
    static const int WAYPOINT_REV = 3;

    Waypoint();
    ~Waypoint() override;

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void DrawShowing(DrawType type) override;
    void Highlight() override;

    int Flags() const { return mFlags; }
    void SetFlags(int flags) { mFlags = flags; }
    float Radius() const { return mRadius; }
    float YRadius() const { return mYRadius; }
    float AngRadius() const { return mAngRadius; }
    void SetRadius(float r) { mRadius = r; }
    void SetYRadius(float r) { mYRadius = r; }
    void SetAngRadius(float radians) { mAngRadius = radians; }
    ObjVector<ObjOwnerPtr<Waypoint>> &Connections() { return mConnections; }
    void Connect(Waypoint *to) { mConnections.push_back(ObjOwnerPtr<Waypoint>(this, to)); }

    // The offset onto the nearest point of the shape; zero inside it.
    void ShapeDelta(const Vector3 &pos, Vector3 &delta);
    // The turn that brings a facing within ang_radius of the waypoint's; zero inside.
    float ShapeDelta(float angle);

    // The first waypoint with a flag of the mask; null for none.
    static Waypoint *Find(int mask);
    // The matching waypoint nearest to pos; ties go to the one nearer the front of the list.
    static Waypoint *FindNearest(const Vector3 &pos, int mask);
    // Shuffles the list, but its last place, and each waypoint's connections.
    static void Randomize();
    // The longest walk from a from-waypoint to a to-waypoint, in depth-first order.
    static float LongestPath(int fromMask, int toMask);
    // The walk from start to the first reachable waypoint of the to-mask in list order, never
    // through one of the stop mask; that destination then goes last. Empty when none is reached.
    static void FindPath(Waypoint *start, int toMask, int stopMask, std::vector<Waypoint *> &path);
    static const std::vector<Waypoint *> &All() { return sWaypoints; }
    // Moves the waypoint to the end of the list.
    static void MoveLast(Waypoint *w);

    static void Init();

    static std::vector<Waypoint *> sWaypoints;
    static int sSearchID;
    static int sShowGraph;

private:
    static void LongestPathRecurse(Waypoint *w, float length);
    static bool FindPathRecurse(Waypoint *w, std::vector<Waypoint *> &path);
    void RemoveEmpty();

    int mFlags;
    float mRadius;
    float mYRadius;
    float mAngRadius;
    int mSearchMark;
    ObjVector<ObjOwnerPtr<Waypoint>> mConnections;
};
