#pragma once
// Debug graphs: 3-D shapes that debugging code of any library collects during a frame and the
// renderer draws at its end. Only the debug configuration has them.
#ifdef ORV_DEBUG
#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "utl/Str.h"
#include <vector>

class RndCam;

// One shape of a graph: drawn where it is, or flattened to the graph's fixed depth.
class Drawable {
public:
    virtual ~Drawable() {}
    virtual void Draw() = 0;
    virtual void DrawFixedZ(float z) = 0;
};

class Line : public Drawable {
public:
    Line(const Vector3 &a, const Vector3 &b, const Orv::Color &c) : mA(a), mB(b), mColor(c) {}
    void Draw() override;
    void DrawFixedZ(float z) override;

private:
    Vector3 mA;
    Vector3 mB;
    Orv::Color mColor;
};

class GraphBox : public Drawable {
public:
    GraphBox(const Transform &t, const Box &b, const Orv::Color &c) : mXfm(t), mBox(b), mColor(c) {}
    void Draw() override;
    void DrawFixedZ(float z) override {}

private:
    Transform mXfm;
    Box mBox;
    Orv::Color mColor;
};

class DrawSphere : public Drawable {
public:
    DrawSphere(const Vector3 &centre, float r, const Orv::Color &c, int segments)
        : mCenter(centre), mRadius(r), mColor(c), mSegments(segments) {}
    void Draw() override;
    void DrawFixedZ(float z) override;

private:
    Vector3 mCenter;
    float mRadius;
    Orv::Color mColor;
    int mSegments;
};

class DrawString3D : public Drawable {
public:
    DrawString3D(const char *text, const Vector3 &pos, const Orv::Color &c) : mPos(pos), mText(text), mColor(c) {}
    void Draw() override;
    void DrawFixedZ(float z) override { Draw(); }

private:
    Vector3 mPos;
    String mText;
    Orv::Color mColor;
};

class DrawFoot : public Drawable {
public:
    DrawFoot(const Transform &t, const Orv::Color &c) : mXfm(t), mColor(c) {}
    void Draw() override;
    void DrawFixedZ(float z) override {}

private:
    Transform mXfm;
    Orv::Color mColor;
};

// A list of shapes kept under an owner's key until the owner resets or frees it, or the
// one-frame list, emptied after every drawing.
class RndGraph {
public:
    explicit RndGraph(const void *id);
    ~RndGraph();
    RndGraph(const RndGraph &) = delete;
    RndGraph &operator=(const RndGraph &) = delete;

    static RndGraph *Get(const void *id);
    static RndGraph *GetOneFrame();
    static void Free(const void *id, bool warn);
    // The camera the next DrawAll draws through, once.
    static void SetCamera(RndCam *cam);
    static void DrawAll();

    void AddLine(const Vector3 &a, const Vector3 &b, const Orv::Color &c);
    void AddBox(const Transform &t, const Box &b, const Orv::Color &c);
    void AddSphere(const Vector3 &centre, float r, const Orv::Color &c, int segments);
    void AddString3D(const char *text, const Vector3 &pos, const Orv::Color &c);
    void AddFoot(const Transform &t, const Orv::Color &c);
    void Reset();
    void Draw();

    bool Enable() const { return mEnable; }
    void SetEnable(bool b) { mEnable = b; }
    void SetDrawFixedZ(bool b) { mDrawFixedZ = b; }
    void SetFixedZ(float z) { mFixedZ = z; }
    const void *Id() const { return mId; }
    int NumDrawables() const { return (int)mDrawables.size(); }

private:
    void Add(Drawable *d);

    bool mEnable;
    bool mDrawFixedZ;
    float mFixedZ;
    const void *mId;
    std::vector<Drawable *> mDrawables;
};

#endif
