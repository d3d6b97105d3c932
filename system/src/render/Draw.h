#pragma once
#include "math/Geo.h"
#include "obj/Object.h"
#include <list>

class RndMat;

// What debug tools call to point an object out on screen.
class RndHighlightable : public virtual Orv::Object {
public:
    virtual void Highlight() = 0;
};

// Something the renderer draws: a showing flag, a bounding sphere in local space (radius 0:
// none, never culled) and a draw order among siblings. Draw is the one entry every container
// draws its members through.
class RndDrawable : public virtual RndHighlightable, public virtual Orv::Object {
    ORV_CLASSNAME(Draw)
    ORV_SETTYPE(Draw)
public:
    enum DrawType { kDrawNormal = 0, kDrawHighlight = 1 };
    struct Collision {
        RndDrawable *object;
        float distance;
        Plane plane;
    };
    static const int DRAW_REV = 3;

    RndDrawable();
    virtual ~RndDrawable() {}

    virtual void UpdateSphere();
    // With fromGeometry false: the local sphere through the world transform, false without one.
    virtual bool MakeWorldSphere(Sphere &out, bool fromGeometry) { return false; }
    virtual RndMat *Mat() const { return nullptr; }
    virtual void DrawShowing(DrawType type) {}
    virtual void ListDrawChildren(std::list<RndDrawable *> &children) {}
    virtual RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) { return nullptr; }
    virtual int CollidePlane(const Plane &plane);
    virtual void CollideList(const Segment &seg, std::list<Collision> &hits);
    void Highlight() override { Draw(kDrawHighlight); }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void Draw(DrawType type);
    RndDrawable *Collide(const Segment &seg, float &dist, Plane &plane);
    bool CollideSphere(const Segment &seg);
    // Reads past a drawable record of revision 0-3 (older records of former drawables).
    static void DumpLoad(BinStream &s);

    bool Showing() const { return mShowing; }
    void SetShowing(bool b) { mShowing = b; }
    const Sphere &GetSphere() const { return mSphere; }
    void SetSphere(const Sphere &s) { mSphere = s; }
    float Order() const { return mOrder; }
    void SetOrder(float order) { mOrder = order; }
#ifdef ORV_DEBUG
    // Whether the last Draw that reached it culled it.
    bool Culled() const { return mCulled; }
    void ClearCulled() { mCulled = false; }
#endif

    // In the highlight pass each object's world sphere is drawn instead of the object.
    static bool sHighlightSpheres;

protected:
    bool mShowing;
    Sphere mSphere;
    float mOrder;
#ifdef ORV_DEBUG
    bool mCulled;
#endif
};
