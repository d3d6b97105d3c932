/*
 * Keeps debug shapes in lists and draws them through TheRnd and the Util drawing helpers. Graphs
 * found by key sit in one registry, with the one-frame graph beside it. Callers fetch a graph and
 * add shapes to it; DrawAll later draws the keyed graphs in order of creation, then the one-frame
 * graph. A graph owns the shapes added to it and deletes them in Reset.
 */
#include "render/Graph.h"
#ifdef ORV_DEBUG
#include "obj/ObjRef_p.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstdint>
#include <list>

namespace {

// The file's graphs, owned. They live to the end of the program, past every static that a
// shape's destructor might need.
struct Graphs {
    std::list<RndGraph *> mList;
    RndGraph *mOneFrame = nullptr;
};

Graphs &TheGraphs() {
    static Graphs *sGraphs = new Graphs;
    return *sGraphs;
}

// Never destroyed: a camera may outlive the file's statics.
ObjPtr<RndCam> &Camera() {
    static ObjPtr<RndCam> *sCam = new ObjPtr<RndCam>(nullptr);
    return *sCam;
}

}

void Line::Draw() { TheRnd->DrawLine(mA, mB, mColor, false); }

void Line::DrawFixedZ(float z) {
    TheRnd->DrawLine(Vector3(mA.x, mA.y, z), Vector3(mB.x, mB.y, z), mColor, false);
}

void GraphBox::Draw() { UtilDrawBox(mXfm, mBox, mColor, true); }

void DrawSphere::Draw() { UtilDrawSphere(mCenter, mRadius, mColor, mSegments); }

void DrawSphere::DrawFixedZ(float z) {
    UtilDrawSphere(Vector3(mCenter.x, mCenter.y, z), mRadius, mColor, mSegments);
}

void DrawString3D::Draw() { UtilDrawString(mText.c_str(), mPos, mColor); }

void DrawFoot::Draw() { UtilDrawFoot(mXfm, mColor); }

RndGraph::RndGraph(const void *id) : mEnable(true), mDrawFixedZ(false), mFixedZ(0), mId(id) {}

RndGraph::~RndGraph() {
    // Reset does nothing on a disabled graph, so without this the shapes of one would leak.
    mEnable = true;
    Reset();
}

RndGraph *RndGraph::Get(const void *id) {
    Graphs &graphs = TheGraphs();
    for (RndGraph *g : graphs.mList) {
        if (g->mId == id) return g;
    }
    RndGraph *g = new RndGraph(id);
    graphs.mList.push_back(g);
    return g;
}

// This graph is not in mList, so Free cannot reach it, and Get(nullptr) makes a separate graph
// with the same null key.
RndGraph *RndGraph::GetOneFrame() {
    Graphs &graphs = TheGraphs();
    if (!graphs.mOneFrame) graphs.mOneFrame = new RndGraph(nullptr);
    return graphs.mOneFrame;
}

// Deletes the graph with its shapes, so a pointer that Get returned for this id dangles
// afterwards.
void RndGraph::Free(const void *id, bool warn) {
    std::list<RndGraph *> &list = TheGraphs().mList;
    auto it = std::find_if(list.begin(), list.end(), [id](RndGraph *g) { return g->mId == id; });
    if (it == list.end()) {
        // The key is a pointer: all of it is printed.
        if (warn)
            TheDebug.Notify(MakeString("could not find line graph %llx to free\n", (unsigned long long)(uintptr_t)id));
        return;
    }
    delete *it;
    list.erase(it);
}

void RndGraph::SetCamera(RndCam *cam) { Camera() = cam; }

void RndGraph::DrawAll() {
    RndCam *cam = Camera();
    // With none set, no camera is selected here and the current one stays.
    if (cam) cam->Select();
    Graphs &graphs = TheGraphs();
    for (RndGraph *g : graphs.mList) g->Draw();
    if (graphs.mOneFrame) {
        graphs.mOneFrame->Draw();
        graphs.mOneFrame->Reset();
    }
    Camera() = nullptr;
}

void RndGraph::Add(Drawable *d) { mDrawables.push_back(d); }

void RndGraph::AddLine(const Vector3 &a, const Vector3 &b, const Orv::Color &c) {
    if (mEnable) Add(new Line(a, b, c));
}

void RndGraph::AddBox(const Transform &t, const Box &b, const Orv::Color &c) {
    if (mEnable) Add(new GraphBox(t, b, c));
}

void RndGraph::AddSphere(const Vector3 &centre, float r, const Orv::Color &c, int segments) {
    if (mEnable) Add(new DrawSphere(centre, r, c, segments));
}

void RndGraph::AddString3D(const char *text, const Vector3 &pos, const Orv::Color &c) {
    if (mEnable) Add(new DrawString3D(text, pos, c));
}

void RndGraph::AddFoot(const Transform &t, const Orv::Color &c) {
    if (mEnable) Add(new DrawFoot(t, c));
}

void RndGraph::Reset() {
    // Disabling freezes a graph: shapes are neither added nor deleted, while Draw goes on showing
    // those it has. This holds for the one-frame graph too, whose shapes then stay past DrawAll.
    if (!mEnable) return;
    for (Drawable *d : mDrawables) delete d;
    mDrawables.clear();
}

void RndGraph::Draw() {
    for (Drawable *d : mDrawables) {
        // At a fixed depth boxes and feet draw nothing, and strings keep their own depth.
        if (mDrawFixedZ) {
            d->DrawFixedZ(mFixedZ);
        } else {
            d->Draw();
        }
    }
}

#endif
