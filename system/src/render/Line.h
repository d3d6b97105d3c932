#pragma once
#include "math/Color.h"
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include <vector>
#include "render/Draw.h"
#include "render/Trans.h"

class RndMat;
class RndMesh;

// A polyline drawn as a flat strip of constant width that always faces the camera, with
// optional caps beyond its ends, or as separate segments taken two points at a time. A private
// mesh holds the strip: its topology follows the point count and options, its positions are
// rebuilt in camera space at every draw after clipping against the near plane.
class RndLine : public RndDrawable, public RndTransformable {
    ORV_CLASSNAME(Line)
    ORV_SETTYPE(Line)
    ORV_NEWOBJECT(RndLine)
public:
    static const int LINE_REV = 4;
    // 16-bit faces index at most 65,536 vertices; a point with caps and pairs takes four.
    enum { kMaxPoints = 16383 };

    struct Point {
        Point() : color(1, 1, 1, 1) {}
        Vector3 pos;
        Orv::Color color;
        // Working values of the last draw.
        Vector3 camPos;
        Vector2 screen;
        Vector2 dir;
        Vector2 side;
    };
    // kind 0: a body point, 2 vertices; 1: a start point, 2 cap then 2 body; 2: an end point,
    // 2 body then 2 cap; -1: an unpaired last point, none.
    struct VertsMap {
        int kind;
        int first;
    };

    RndLine();
    virtual ~RndLine();

    RndMat *Mat() const override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    void UpdateSphere() override;
    bool MakeWorldSphere(Sphere &s, bool exact) override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // More than kMaxPoints is refused with a notice and changes nothing.
    void SetNumPoints(int n);
    int NumPoints() const { return (int)mPoints.size(); }
    void SetPointPos(int i, const Vector3 &pos);
    const Vector3 &PointPos(int i) const { return mPoints[i].pos; }
    void SetPointColor(int i, const Orv::Color &c);
    const Point &GetPoint(int i) const { return mPoints[i]; }
    void SetMat(RndMat *mat);
    void UpdateInternal();
    void MapVerts(int i, VertsMap &map) const;

    float Width() const { return mWidth; }
    void SetWidth(float w) { mWidth = w; }
    bool HasCaps() const { return mHasCaps; }
    void SetHasCaps(bool b) {
        mHasCaps = b;
        UpdateInternal();
    }
    bool LinePairs() const { return mLinePairs; }
    void SetLinePairs(bool b) {
        mLinePairs = b;
        UpdateInternal();
    }
    float FoldAngle() const { return mFoldAngle; }
    void SetFoldAngle(float a) {
        mFoldAngle = a;
        UpdateInternal();
    }
    RndMesh *Mesh() const { return mMesh; }

private:
    void UpdateLine(int first, int last);
    void UpdateLinePair(int a, int b);
    // Moves point `moved` onto the near plane along its segment to `other`.
    void MoveToNear(int moved, int other, float nearPlane);

    float mWidth;
    std::vector<Point> mPoints;
    RndMesh *mMesh;
    bool mHasCaps;
    bool mLinePairs;
    float mFoldAngle;
    float mFoldCos;
    ObjPtr<RndMat> mMat;
};
