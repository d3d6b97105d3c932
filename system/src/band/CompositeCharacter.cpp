/*
 * Rebuilds a list of outfits with their merged texture layers whenever the objects sync, and lets
 * the property editor read and change it. SyncProperty leaves the character and its loader in two
 * globals, then the PropSync functions walk the path: a layer edit goes through RefreshLayer into
 * the same-named texture layers, an outfit choice goes to the loader. The editor's questions
 * arrive in Handle, which finds the layer from the pexa.prop_path variable. Outfits and layers are
 * sorted by name, so the indices in a path count in that order until the next sync.
 */
#include "band/CompositeCharacter.h"
#include "band/CompositeTexture.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <cstring>
#include <string>

namespace {

// The character whose property is being synchronised, and its loader.
CompositeCharacter *gOwner = nullptr;
// The PropSync functions take no owner argument, so both pointers must be set before a path is
// walked.
OutfitLoader *gLoader = nullptr;

bool EndsWith(const std::string &s, const char *end) {
    size_t n = strlen(end);
    return s.size() >= n && !s.compare(s.size() - n, n, end);
}

// A candidate file's stem: no extension, then no "_norm", then no "_spec".
std::string Stem(const char *path) {
    // "top_norm.png" loses four characters, then five, and leaves "top"; "top_spec_norm.png" also
    // ends as "top". A path of four characters or fewer becomes empty.
    std::string s = path;
    s.resize(s.size() > 4 ? s.size() - 4 : 0);
    if (EndsWith(s, "_norm")) s.resize(s.size() - 5);
    if (EndsWith(s, "_spec")) s.resize(s.size() - 5);
    return s;
}

// Appends the stems not yet listed, in the order first met. The plain, normal and specular files
// of one picture thus share an entry, and the first entry is the one GetBitmapList falls back on.
void AddStems(std::vector<FilePath> &to, const std::vector<FilePath> &files) {
    for (const FilePath &f : files) {
        // Compared as the path it becomes, so one spelt apart is still the same stem.
        FilePath stem(FilePath::sRoot.c_str(), Stem(f.c_str()).c_str());
        bool have = false;
        for (const FilePath &p : to) have = have || !strcmp(stem.c_str(), p.c_str());
        if (!have) to.push_back(stem);
    }
}

bool Changes(PropOp op) { return op != kPropGet && op != kPropSize; }

}

CompositeCharacter::CompCharTexLayer::CompCharTexLayer(Orv::Object *)
    : mActive(true), mColor(1 / 255.0f, 0, 0, 1), mAlpha(1), mLayerOptional(false), mAllowColor(true),
      mAllowAlpha(false), mAlphaMin(0), mAlphaMax(1) {}

bool CompositeCharacter::CompCharTexLayer::operator<(const CompCharTexLayer &l) const {
    return strcmp(mName.c_str(), l.mName.c_str()) < 0;
}

bool CompositeCharacter::CompCharOutfit::operator<(const CompCharOutfit &o) const {
    return strcmp(mCategory.Str(), o.mCategory.Str()) < 0;
}

// Matches one field name at position i and hands the rest of the path on. Bitmap, active, color
// and alpha change the picture, so an edit to them is passed to the owner after it is stored; the
// other fields are just stored.
bool PropSync(CompositeCharacter::CompCharTexLayer &l, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol name("name"), bitmap("bitmap"), active("active"), color("color"), alpha("alpha"),
        layer_optional("layer_optional"), allow_color("allow_color"), allow_alpha("allow_alpha"),
        alpha_min("alpha_min"), alpha_max("alpha_max"), bitmap_list("bitmap_list");
    if (i == prop->Size()) return true;
    Symbol f = prop->Sym(i++);
    bool shown = true;
    if (f == name) return PropSync(l.mName, val, prop, i, op);
    if (f == bitmap) PropSync(l.mBitmap, val, prop, i, op);
    else if (f == active) PropSync(l.mActive, val, prop, i, op);
    else if (f == color) CompositeSyncColor(l.mColor, val, prop, i, op);
    else if (f == alpha) PropSync(l.mAlpha, val, prop, i, op);
    else shown = false;
    if (shown) {
        if (Changes(op) && gOwner) gOwner->RefreshLayer(l);
        return true;
    }
    if (f == layer_optional) return PropSync(l.mLayerOptional, val, prop, i, op);
    if (f == allow_color) return PropSync(l.mAllowColor, val, prop, i, op);
    if (f == allow_alpha) return PropSync(l.mAllowAlpha, val, prop, i, op);
    if (f == alpha_min) return PropSync(l.mAlphaMin, val, prop, i, op);
    if (f == alpha_max) return PropSync(l.mAlphaMax, val, prop, i, op);
    if (f == bitmap_list) return PropSync(l.mBitmapList, val, prop, i, op);
    return false;
}

// An outfit holds its category's name but no selection: selected and shown are answered by the
// loader's category, looked up afresh on each call. Name and shown accept a write but ignore it.
bool PropSync(CompositeCharacter::CompCharOutfit &o, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol name("name"), selected("selected"), shown("shown"), layers("layers"), list_outfits("list_outfits");
    if (i == prop->Size()) return true;
    Symbol f = prop->Sym(i++);
    OutfitLoader::Category *cat = gLoader ? gLoader->FindCategory(o.mCategory, false) : nullptr;
    if (f == name) {
        if (op == kPropGet) val = DataNode(o.mCategory);
        return true;
    }
    if (f == selected || f == shown) {
        if (op == kPropGet) {
            int index = !cat ? -1 : f == selected ? cat->GetSelected(nullptr) : cat->Shown();
            val = DataNode(cat ? cat->OutfitName(index) : Symbol("NONE"));
        } else if (f == selected && Changes(op)) {
            if (!cat) {
                TheDebug.Notify(MakeString("%s: no outfit loader to select %s with", o.mCategory, val.Str()));
                return true;
            }
            // The choice has to be recorded before the load starts, as StartLoad is told neither
            // category nor outfit.
            gLoader->Select(cat, cat->GetOutfitIndex(val, true), 1);
            gLoader->StartLoad(true);
        }
        return true;
    }
    if (f == layers) return PropSync(o.mLayers, val, prop, i, op);
    if (f == list_outfits) {
        ORV_ASSERT_MSG(op == kPropHandle, "_op==kPropHandle");
        if (op != kPropHandle) return false;
        DataArray *list = cat ? cat->OutfitList() : new DataArray(0);
        val = DataNode::Adopt(list, kDataArray);
        return true;
    }
    return false;
}

CompositeCharacter::CompositeCharacter() : mLoader(this), mOutfits(this) {}

CompositeCharacter::~CompositeCharacter() { mOutfits.clear(); }

ObjectDir *CompositeCharacter::TexDir() { return Dir() ? Dir() : this; }

OutfitLoader::Category *CompositeCharacter::CategoryOf(const CompCharOutfit &o) const {
    return mLoader.Ptr() ? mLoader->FindCategory(o.mCategory, false) : nullptr;
}

// On a merge, a permission granted by one texture holds for the whole entry, while the alpha range
// shrinks to what the textures share: 0 to 0.8 and 0.2 to 1 give 0.2 to 0.8. Colour, alpha, bitmap
// and the active flag stay those of the layer that made the entry.
bool CompositeCharacter::AddLayer(ObjList<CompCharTexLayer> &layers, const CompositeTexture::Layer &layer) {
    for (CompCharTexLayer &l : layers) {
        if (l.mName != layer.mName) continue;
        l.mAllowAlpha = l.mAllowAlpha || layer.mAllowAlpha;
        l.mAllowColor = l.mAllowColor || layer.mAllowColor;
        l.mLayerOptional = l.mLayerOptional || layer.mLayerOptional;
        l.mAlphaMin = std::max(l.mAlphaMin, layer.mAlphaMin);
        l.mAlphaMax = std::min(l.mAlphaMax, layer.mAlphaMax);
        AddStems(l.mBitmapList, layer.mBitmapList);
        return false;
    }
    // A layer that offers no choice makes no entry. The test stands after the merge loop, so such
    // a layer still narrows the alpha range and adds its bitmap to an entry already made.
    if (!layer.mAllowAlpha && !layer.mAllowColor && !layer.mLayerOptional && layer.mBitmapList.size() < 2)
        return false;
    CompCharTexLayer l;
    l.mName = layer.mName;
    l.mActive = layer.mActive;
    l.mColor = layer.mColor;
    l.mAlpha = layer.mAlpha;
    l.mBitmap = layer.mBitmap;
    l.mLayerOptional = layer.mLayerOptional;
    l.mAllowColor = layer.mAllowColor;
    l.mAllowAlpha = layer.mAllowAlpha;
    l.mAlphaMin = layer.mAlphaMin;
    l.mAlphaMax = layer.mAlphaMax;
    AddStems(l.mBitmapList, layer.mBitmapList);
    layers.push_back(l);
    return true;
}

// The loader is found first, since its categories decide which outfits exist. The old list is
// dropped whole, so a pointer from EditedLayer must not be kept across a sync.
void CompositeCharacter::SyncObjects() {
    static Symbol update_open_editor("update_open_editor");
    for (ObjDirItr<OutfitLoader> it(this, true); it != nullptr; ++it) {
        mLoader = it;
        break;
    }
    mOutfits.clear();
    if (OutfitLoader *loader = mLoader.Ptr()) {
        for (OutfitLoader::Category &cat : loader->Categories()) {
            CompCharOutfit outfit(this);
            outfit.mCategory = cat.Name();
            for (ObjDirItr<CompositeTexture> it(TexDir(), true); it != nullptr; ++it) {
                // Categories are compared by address, not by name. One that no texture belongs to
                // still gets an outfit, with no layers.
                if (loader->InCategory(it) != &cat) continue;
                for (const CompositeTexture::Layer &l : it->Layers()) AddLayer(outfit.mLayers, l);
            }
            outfit.mLayers.sort();
            mOutfits.push_back(outfit);
        }
        mOutfits.sort();
    }
    // The editor is told after the rebuild, so that it asks about the new list.
    if (Orv::Object *pexa = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("pexa", false) : nullptr)
        pexa->Handle(Message(update_open_editor, DataNode(ClassName())), true);
    Character::SyncObjects();
}

// Copies the four values that show; permissions, alpha limits and bitmap lists stay each texture's
// own. The shared bitmap stem lets one texture pick "top.png" and another "top_norm.png".
// Categories are not compared, so a name used under two of them is written in both.
void CompositeCharacter::RefreshLayer(CompCharTexLayer &layer) {
    for (ObjDirItr<CompositeTexture> it(TexDir(), true); it != nullptr; ++it) {
        CompositeTexture *tex = it;
        for (CompositeTexture::Layer &l : tex->Layers()) {
            if (l.mName != layer.mName) continue;
            l.mActive = layer.mActive;
            l.mColor = layer.mColor;
            l.mAlpha = layer.mAlpha;
            l.mBitmap = layer.mBitmap;
            tex->RefreshLayer(l);
        }
    }
}

namespace {

// The editor's path, (outfits i layers j field), when it names a layer of the character.
DataArray *EditorPath(CompositeCharacter *c) {
    // In (outfits 1 layers 2 color) the indices are 1 and 2, and node 4 is the field. Callers
    // overwrite node 4 to ask for another field of the same layer.
    DataNode *var = DataVariable(Symbol("pexa.prop_path"));
    DataArray *path = var && var->Type() == kDataArray ? var->Array() : nullptr;
    if (!path || path->Size() < 5 || path->Type(1) != kDataInt || path->Type(3) != kDataInt) return nullptr;
    int i = path->Int(1), j = path->Int(3);
    if (i < 0 || i >= (int)c->Outfits().size()) return nullptr;
    auto o = c->Outfits().begin();
    std::advance(o, i);
    if (j < 0 || j >= (int)o->mLayers.size()) return nullptr;
    return path;
}

}

// Points the path at the name field and reads that through Property. A null symbol means no valid
// path, or a value that is no text.
Symbol CompositeCharacter::GetPropName() {
    static Symbol name("name");
    DataArray *path = EditorPath(this);
    if (!path) return Symbol();
    path->Node(4) = DataNode(name);
    DataNode *n = Property(path, false);
    return n && (n->Type() == kDataString || n->Type() == kDataSymbol) ? Symbol(n->Str()) : Symbol();
}

// Takes the outfit by its index in the path but the layer by name, of which AddLayer makes one
// entry per outfit.
CompositeCharacter::CompCharTexLayer *CompositeCharacter::EditedLayer() {
    Symbol name = GetPropName();
    DataArray *path = EditorPath(this);
    if (name.Null() || !path) return nullptr;
    auto o = mOutfits.begin();
    std::advance(o, path->Int(1));
    for (CompCharTexLayer &l : o->mLayers) {
        if (name == l.mName.c_str()) return &l;
    }
    return nullptr;
}

// Replies with file names without their directories, the form PickBitmap compares with. Asking has
// an effect too: a layer whose bitmap is still empty is set to the first candidate.
DataNode CompositeCharacter::GetBitmapList() {
    static Symbol bitmap("bitmap");
    CompCharTexLayer *l = EditedLayer();
    DataArray *out = new DataArray(l ? (int)l->mBitmapList.size() : 0);
    DataNode r = DataNode::Adopt(out, kDataArray);
    if (!l) return r;
    int k = 0;
    for (const FilePath &p : l->mBitmapList) out->Node(k++) = DataNode(FileGetName(p.c_str()));
    // Not null here, since EditedLayer has just found a layer through the same path.
    DataArray *path = EditorPath(this);
    path->Node(4) = DataNode(bitmap);
    DataNode *cur = Property(path, false);
    if (cur && cur->Type() == kDataString && !*cur->Str() && out->Size() > 0) SetProperty(path, out->Node(0));
    return r;
}

DataNode CompositeCharacter::Handle(DataArray *msg, bool warn) {
    static Symbol get_allow_alpha("get_allow_alpha"), get_allow_color("get_allow_color"),
        get_allow_optional("get_allow_optional"), get_alpha_min("get_alpha_min"), get_alpha_max("get_alpha_max"),
        get_bitmap_list("get_bitmap_list"), get_allow_bitmap("get_allow_bitmap");
    // The base is asked quietly first; the warning is left to UnhandledMsg, after the names below
    // have failed too.
    DataNode r = Character::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    Symbol m = msg->Sym(1);
    if (m == get_bitmap_list) return GetBitmapList();
    if (m == get_allow_alpha || m == get_allow_color || m == get_allow_optional || m == get_alpha_min ||
        m == get_alpha_max || m == get_allow_bitmap) {
        // With no layer under edit the replies are neutral: permissions 0, alpha range 0 to 1.
        CompCharTexLayer *l = EditedLayer();
        if (m == get_allow_alpha) return DataNode(l && l->mAllowAlpha ? 1 : 0);
        if (m == get_allow_color) return DataNode(l && l->mAllowColor ? 1 : 0);
        if (m == get_allow_optional) return DataNode(l && l->mLayerOptional ? 1 : 0);
        if (m == get_alpha_min) return DataNode(l ? l->mAlphaMin : 0.0f);
        if (m == get_alpha_max) return DataNode(l ? l->mAlphaMax : 1.0f);
        return DataNode(l && l->mBitmapList.size() >= 2 ? 1 : 0);
    }
    return UnhandledMsg(msg, warn);
}

bool CompositeCharacter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol outfits("outfits");
    gOwner = this;
    gLoader = mLoader.Ptr();
    // The base's own properties win; position 1 below is the node after "outfits".
    if (Character::SyncProperty(path, val, op)) return true;
    if (path->Size() >= 1 && path->Type(0) == kDataSymbol && path->Sym(0) == outfits)
        return PropSync(mOutfits, val, path, 1, op);
    return false;
}

// The revision stands ahead of the base's data, so PreLoad has to consume it before the base
// reads.
void CompositeCharacter::Save(BinStream &s) {
    s << COMPCHAR_REV;
    Character::Save(s);
}

void CompositeCharacter::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    Character::PreLoad(s);
}
