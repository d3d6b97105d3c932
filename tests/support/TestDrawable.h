/*
 * Stands in for a scene object that can be placed, culled and drawn without real geometry. A test
 * sets the sphere and transform, lets the renderer work, then reads how often and with which type
 * it was drawn.
 */
#pragma once
// A placed drawable for tests and benchmarks: a transformable whose bounding sphere follows
// its world transform, counting how often it is drawn.
#include "render/Draw.h"
#include "render/Trans.h"

class TestDraw : public RndDrawable, public RndTransformable {
    ORV_CLASSNAME(TestDraw)
    ORV_SETTYPE(TestDraw)
    ORV_NEWOBJECT(TestDraw)
public:
    void DrawShowing(DrawType type) override {
        mDrawn++;
        mLastType = type;
    }
    // A radius of 0 means no bounds and leaves the output untouched. Only the centre goes through
    // the world transform; the radius is copied, so a scaled transform does not enlarge the
    // sphere.
    bool MakeWorldSphere(Sphere &out, bool fromGeometry) override {
        if (mSphere.radius == 0) return false;
        Multiply(mSphere.center, WorldXfm(), out.center);
        out.radius = mSphere.radius;
        return true;
    }
    void Highlight() override { RndDrawable::Highlight(); }
    DataNode Handle(DataArray *msg, bool warn) override {
        // The two bases are asked without warnings, so a message is reported as unhandled only
        // after the last handler has refused it.
        DataNode r = RndTransformable::Handle(msg, false);
        if (r.Type() == kDataUnhandled) r = RndDrawable::Handle(msg, false);
        if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, warn);
        return r;
    }
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override {
        return RndTransformable::SyncProperty(path, val, op) || RndDrawable::SyncProperty(path, val, op) ||
               Orv::Object::SyncProperty(path, val, op);
    }
    void Save(BinStream &s) override {
        Orv::Object::Save(s);
        RndTransformable::Save(s);
        RndDrawable::Save(s);
    }
    // Must read in the order Save writes: object, transform, drawable.
    void Load(BinStream &s) override {
        Orv::Object::Load(s);
        RndTransformable::Load(s);
        RndDrawable::Load(s);
    }
    void Copy(const Orv::Object *from, Orv::CopyType type) override {
        Orv::Object::Copy(from, type);
        RndTransformable::Copy(from, type);
        RndDrawable::Copy(from, type);
    }

    int mDrawn = 0;
    DrawType mLastType = kDrawNormal;
};
