/*
 * Applies each layer to its material and keeps the layers editable and saved. An edit comes in
 * through SyncProperty, which notes the texture in gOwner; PropSync stores the field and, where it
 * shows, calls RefreshLayer, which sets the material's colour, alpha and bitmap and then redraws
 * the rendered textures that refer to this object. Loading takes two steps: PreLoad reads the
 * layers and notes the names of materials it cannot find, and PostLoad looks those up again after
 * the base has loaded.
 */
#include "band/CompositeTexture.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Mat.h"
#include "render/RenderedTex.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/File.h"
#include <cstring>
#include <string>

namespace {

// The texture whose property is being synchronised: its layers' refreshes go to it.
CompositeTexture *gOwner = nullptr;

bool ReadFlag(BinStream &s) {
    unsigned char b = 0;
    s >> b;
    return b != 0;
}

void WriteFlag(BinStream &s, bool b) { s << (unsigned char)(b ? 1 : 0); }

// A field whose change shows: the layer is refreshed after anything but a get or a size.
template <class T>
bool SyncShown(T &v, CompositeTexture::Layer &layer, DataNode &val, DataArray *prop, int i, PropOp op) {
    // The inner result is dropped: the field's name has matched, so the property counts as
    // handled.
    PropSync(v, val, prop, i, op);
    if (op != kPropGet && op != kPropSize && gOwner) gOwner->RefreshLayer(layer);
    return true;
}

}

// Orange (1, 0.5, 0) gives 255, 127 and 0, packed as 0x007FFF. The mask keeps the low eight bits,
// so a channel above 1 wraps instead of saturating: 2 becomes 510, then 254.
int CompositePackColor(const Orv::Color &c) {
    return ((int)(c.b * 255) & 255) << 16 | ((int)(c.g * 255) & 255) << 8 | ((int)(c.r * 255) & 255);
}

// A layer's tint as the packed integer: truncated on get, the alpha kept on set.
bool CompositeSyncColor(Orv::Color &c, DataNode &val, DataArray *prop, int i, PropOp op) {
    // A colour has no fields of its own to step into, so the path must end here.
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    if (op == kPropGet) val = DataNode(CompositePackColor(c));
    else UnpackColor(val.Int(), c);
    return true;
}

CompositeTexture::Layer::Layer(Orv::Object *owner)
    : mMat(owner), mActive(true), mColor(1, 1, 1, 1), mAlpha(1), mLayerOptional(false), mAllowColor(true),
      mAllowAlpha(false), mAlphaMin(0), mAlphaMax(1) {}

// The copy takes its owner from the source and leaves the values to the assignment. A new field
// has to be added there, or copies would not carry it.
CompositeTexture::Layer::Layer(const Layer &l) : mMat(l.mMat.Owner()) { *this = l; }

CompositeTexture::Layer &CompositeTexture::Layer::operator=(const Layer &l) {
    mName = l.mName;
    mMat = l.mMat.Ptr();
    mActive = l.mActive;
    mColor = l.mColor;
    mAlpha = l.mAlpha;
    mBitmap = l.mBitmap;
    mLayerOptional = l.mLayerOptional;
    mAllowColor = l.mAllowColor;
    mAllowAlpha = l.mAllowAlpha;
    mAlphaMin = l.mAlphaMin;
    mAlphaMax = l.mAlphaMax;
    mBitmapList = l.mBitmapList;
    return *this;
}

// The permissions, alpha limits and bitmap list are stored without a refresh, so a change to them
// shows at the next RefreshLayer.
bool PropSync(CompositeTexture::Layer &l, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol name("name"), mat("mat"), bitmap("bitmap"), active("active"), color("color"), alpha("alpha"),
        layer_optional("layer_optional"), allow_color("allow_color"), allow_alpha("allow_alpha"),
        alpha_min("alpha_min"), alpha_max("alpha_max"), bitmap_list("bitmap_list");
    if (i == prop->Size()) return true;
    Symbol f = prop->Sym(i++);
    if (f == name) return PropSync(l.mName, val, prop, i, op);
    if (f == mat) return SyncShown(l.mMat, l, val, prop, i, op);
    if (f == bitmap) return SyncShown(l.mBitmap, l, val, prop, i, op);
    if (f == active) return SyncShown(l.mActive, l, val, prop, i, op);
    if (f == color) {
        CompositeSyncColor(l.mColor, val, prop, i, op);
        if (op != kPropGet && op != kPropSize && gOwner) gOwner->RefreshLayer(l);
        return true;
    }
    if (f == alpha) return SyncShown(l.mAlpha, l, val, prop, i, op);
    if (f == layer_optional) return PropSync(l.mLayerOptional, val, prop, i, op);
    if (f == allow_color) return PropSync(l.mAllowColor, val, prop, i, op);
    if (f == allow_alpha) return PropSync(l.mAllowAlpha, val, prop, i, op);
    if (f == alpha_min) return PropSync(l.mAlphaMin, val, prop, i, op);
    if (f == alpha_max) return PropSync(l.mAlphaMax, val, prop, i, op);
    if (f == bitmap_list) return PropSync(l.mBitmapList, val, prop, i, op);
    return false;
}

CompositeTexture::CompositeTexture() : mLayers(this) {}

CompositeTexture::~CompositeTexture() { mLayers.clear(); }

// The order of the list decides, not that of the endings. Stem "top" takes "top_norm.png" but not
// "top2.png", whose remainder "2.png" is no ending. Once the first n characters match, the file
// name has at least n, so file + n stays inside it.
const FilePath *CompositeTexture::PickBitmap(const std::vector<FilePath> &list, const char *stem) {
    static const char *const kEndings[] = {".png", ".bmp", "_norm.png", "_spec.png", "_norm.bmp", "_spec.bmp"};
    size_t n = strlen(stem);
    for (const FilePath &p : list) {
        const char *file = FileGetName(p.c_str());
        if (strncmp(file, stem, n) != 0) continue;
        for (const char *e : kEndings) {
            if (!strcmp(file + n, e)) return &p;
        }
    }
    return nullptr;
}

void CompositeTexture::RefreshLayer(Layer &layer) {
    static Symbol alpha("alpha"), color("color");
    RndMat *mat = layer.mMat.Ptr();
    if (!mat) return;
    // Hiding touches just the alpha; colour and bitmap are written when the layer is next
    // refreshed as active.
    if (!layer.mActive) {
        mat->SetProperty(alpha, DataNode(0.0f));
    } else {
        if (layer.mAllowColor) mat->SetProperty(color, DataNode(CompositePackColor(layer.mColor)));
        // mAlpha is a fraction of the allowed range: with limits 0.2 and 0.8, 0.5 gives 0.5 and 0
        // gives 0.2. Where alpha is not allowed, an active layer is opaque.
        float a = layer.mAllowAlpha ? layer.mAlphaMin + (layer.mAlphaMax - layer.mAlphaMin) * layer.mAlpha : 1.0f;
        mat->SetProperty(alpha, DataNode(a));
        // A material without a diffuse texture has no bitmap to change.
        RndTex *tex = mat->DiffuseTex();
        const FilePath *pick = tex ? PickBitmap(layer.mBitmapList, layer.mBitmap.c_str()) : nullptr;
        if (pick) tex->SetBitmap(FilePath(FilePath::sRoot.c_str(), pick->c_str()));
    }
    // The users are gathered first, so that the reference list is not being walked while SetFrame
    // runs. Each is given its present frame again, which redraws it without moving it on.
    std::vector<RndRenderedTex *> users;
    for (ObjRef *ref : Refs()) {
        if (RndRenderedTex *r = dynamic_cast<RndRenderedTex *>(ref->RefOwner())) users.push_back(r);
    }
    for (RndRenderedTex *r : users) r->SetFrame(r->Frame(), 1.0f);
}

// Expects a path such as (layers 1 color) and turns its node 2 into name to learn which layer is
// meant. The answer drops four characters of extension but, unlike the character's stems, keeps an
// ending: "top_norm.png" gives "top_norm".
DataNode CompositeTexture::GetBitmapList(DataArray *) {
    static Symbol name("name");
    DataNode *var = DataVariable(Symbol("pexa.prop_path"));
    DataArray *path = var && var->Type() == kDataArray ? var->Array() : nullptr;
    DataArray *out = new DataArray(0);
    // A path that names no layer field answers nothing.
    if (!path || path->Size() < 3 || path->Type(1) != kDataInt) {
        return DataNode::Adopt(out, kDataArray);
    }
    path->Node(2) = DataNode(name);
    int index = path->Int(1);
    String layerName;
    if (index >= 0 && index < (int)mLayers.size()) {
        DataNode *n = Property(path, false);
        if (n && (n->Type() == kDataString || n->Type() == kDataSymbol)) layerName = n->Str();
    }
    for (Layer &l : mLayers) {
        if (l.mName != layerName) continue;
        out->Resize((int)l.mBitmapList.size());
        int k = 0;
        for (const FilePath &p : l.mBitmapList) {
            std::string file = FileGetName(p.c_str());
            file.resize(file.size() > 4 ? file.size() - 4 : 0);
            out->Node(k++) = DataNode(file.c_str());
        }
        break;
    }
    return DataNode::Adopt(out, kDataArray);
}

DataNode CompositeTexture::Handle(DataArray *msg, bool warn) {
    static Symbol get_bitmap_list("get_bitmap_list");
    DataNode r = RndDir::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    if (msg->Sym(1) == get_bitmap_list) return GetBitmapList(msg);
    return UnhandledMsg(msg, warn);
}

bool CompositeTexture::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol layers("layers");
    // Set ahead of any syncing, since the layer functions reach the texture through it.
    gOwner = this;
    if (RndDir::SyncProperty(path, val, op)) return true;
    if (path->Size() >= 1 && path->Type(0) == kDataSymbol && path->Sym(0) == layers)
        return PropSync(mLayers, val, path, 1, op);
    return false;
}

// The material goes out by name, or as an empty name when there is none. PreLoad reads the same
// fields in the same order, with the base's data last, so a change here needs its match there.
void CompositeTexture::Save(BinStream &s) {
    s << COMPOSITE_REV;
    s << (int)mLayers.size();
    for (const Layer &l : mLayers) {
        s << l.mName;
        s << (l.mMat.Ptr() ? l.mMat->Name() : "");
        WriteFlag(s, l.mActive);
        s << l.mColor.r << l.mColor.g << l.mColor.b << l.mColor.a;
        s << l.mAlpha << l.mBitmap;
        WriteFlag(s, l.mLayerOptional);
        WriteFlag(s, l.mAllowColor);
        WriteFlag(s, l.mAllowAlpha);
        s << l.mAlphaMin << l.mAlphaMax;
        s << (int)l.mBitmapList.size();
        for (const FilePath &p : l.mBitmapList) s << p;
    }
    RndDir::Save(s);
}

void CompositeTexture::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    int n = ReadCount(s);
    mLayers.Resize(n);
    mPendingMats.clear();
    for (Layer &l : mLayers) {
        // Three strings share this buffer, so each is copied out before the next is read.
        char buf[256];
        s.ReadString(buf, 128);
        l.mName = buf;
        s.ReadString(buf, 128);
        ObjectDir *dir = Dir();
        l.mMat = dir ? dynamic_cast<RndMat *>(dir->FindObject(buf, false)) : nullptr;
        // One entry per layer, blank when the material was found, so that PostLoad can step
        // through both lists together.
        mPendingMats.push_back(l.mMat.Ptr() ? "" : buf);
        l.mActive = ReadFlag(s);
        s >> l.mColor.r >> l.mColor.g >> l.mColor.b >> l.mColor.a;
        s >> l.mAlpha;
        s.ReadString(buf, 256);
        l.mBitmap = buf;
        l.mLayerOptional = ReadFlag(s);
        l.mAllowColor = ReadFlag(s);
        l.mAllowAlpha = ReadFlag(s);
        s >> l.mAlphaMin >> l.mAlphaMax;
        l.mBitmapList.resize(ReadCount(s));
        for (FilePath &p : l.mBitmapList) s >> p;
    }
    RndDir::PreLoad(s);
}

// The base loads first, so that the directory's objects are there to be found. A name that still
// finds no RndMat leaves the layer without a material, and RefreshLayer then does nothing for it.
void CompositeTexture::PostLoad(BinStream &s) {
    RndDir::PostLoad(s);
    ObjectDir *dir = Dir();
    auto name = mPendingMats.begin();
    for (Layer &l : mLayers) {
        if (name == mPendingMats.end()) break;
        if (!l.mMat.Ptr() && !name->empty() && dir) l.mMat = dynamic_cast<RndMat *>(dir->FindObject(name->c_str(), false));
        ++name;
    }
    mPendingMats.clear();
}
