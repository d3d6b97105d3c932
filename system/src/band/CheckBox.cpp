/*
 * Shows one mesh with one of two materials, chosen by the checked state. Update finds the mesh and
 * both materials by the names in the type definition, and SetCheck swaps between them. Drawing and
 * collision first move the mesh to the component's place.
 */
#include "band/CheckBox.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

void CheckBox::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

CheckBox::CheckBox() : mMesh(Orv::Object::New<RndMesh>()), mMatOff(nullptr), mMatOn(nullptr), mChecked(0) {
    ORV_ASSERT(mMesh);
}

CheckBox::~CheckBox() { delete mMesh; }

// The materials are null until Update has found them; the state is kept regardless, and Update
// applies it again.
void CheckBox::SetCheck(bool on) {
    mChecked = on;
    mMesh->SetMat(on ? mMatOn : mMatOff);
}

// The mesh is parented to the resource's directory, not to this component, so its world transform
// must be copied over before each draw or collision test.
void CheckBox::SyncMesh() { mMesh->SetWorldXfm(WorldXfm()); }

namespace {

template <class T> T *FindNamed(RndDir *dir, DataArray *def, const char *key) {
    const char *name = def->FindArray(Symbol(key))->Str(1);
    T *obj = dir ? dir->Find<T>(name) : nullptr;
    if (!obj) TheDebug.Fail(MakeString("Could not find %s", name));
    return obj;
}

}

void CheckBox::Update() {
    UIResource *res = TheUI.Resource(this);
    RndDir *dir = res ? res->Dir() : nullptr;
    DataArray *def = TypeDef();
    if (!def) TheDebug.Fail(MakeString("%s has no type to find its meshes in", PathName(this)));
    mMatOn = FindNamed<RndMat>(dir, def, "mat_on");
    mMatOff = FindNamed<RndMat>(dir, def, "mat_off");
    RndMesh *mesh = FindNamed<RndMesh>(dir, def, "mesh");
    mMesh->Copy(mesh, Orv::kCopyInstance);
    mMesh->SetTransParent(dir, false);
    // Puts the material for the current state on the mesh, after the copy and with the newly found
    // materials.
    SetCheck(mChecked);
}

void CheckBox::DrawShowing(DrawType type) {
    SyncMesh();
    mMesh->DrawShowing(type);
}

// A hit on the inner mesh is reported as the check box itself.
RndDrawable *CheckBox::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    SyncMesh();
    return mMesh->Collide(seg, dist, plane) ? this : nullptr;
}

int CheckBox::CollidePlane(const Plane &plane) {
    SyncMesh();
    return mMesh ? mMesh->CollidePlane(plane) : -1;
}

DataNode CheckBox::Handle(DataArray *msg, bool warn) {
    static Symbol toggle("toggle"), set_check("set_check"), get_check("get_check");
    Symbol m = msg->Sym(1);
    if (m == toggle) {
        ToggleCheck();
        return DataNode(0);
    }
    if (m == set_check) {
        SetCheck(msg->Int(2) != 0);
        return DataNode(0);
    }
    if (m == get_check) return DataNode(mChecked ? 1 : 0);
    DataNode r = UIComponent::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CheckBox::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol state("state");
    if (path->Size() >= 1 && path->Type(0) == kDataSymbol && path->Sym(0) == state) {
        if (op == kPropSet) SetCheck(val.Int() != 0);
        else val = DataNode(mChecked ? 1 : 0);
        return true;
    }
    return UIComponent::SyncProperty(path, val, op);
}

// The checked state is not part of the record; only the revision and the base class's data are
// written.
void CheckBox::Save(BinStream &s) {
    s << CHECKBOX_REV;
    UIComponent::Save(s);
}

void CheckBox::Copy(const Orv::Object *from, Orv::CopyType type) {
    UIComponent::Copy(from, type);
    Update();
}

void CheckBox::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void CheckBox::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > CHECKBOX_REV) {
        TheDebug.Notify("Can't load new CheckBox");
        // PostLoad tests this flag and skips Update, so a refused record does not go on to look up
        // meshes.
        mRefused = true;
        return;
    }
    UIComponent::PreLoad(s);
}

void CheckBox::PostLoad(BinStream &s) {
    UIComponent::PostLoad(s);
    if (!mRefused) Update();
}
