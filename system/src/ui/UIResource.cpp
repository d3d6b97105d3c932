/*
 * Loads the scene file behind a widget's look and turns its data entry into lookup lists of
 * materials and fonts by state. Load starts the read, PostLoad builds the lists and counts a user,
 * and Release undoes one PostLoad. The lists hold plain pointers into a loaded directory, so they
 * are filled after it arrives and emptied before it goes. Components then use them to dress shared
 * meshes or their own texts. Two free functions translate tokens and map buttons to list movement.
 */
#include "ui/UIResource.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/Locale.h"
#include "os/Debug.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstring>

// Compares bytes, so capitals sort before small letters: "Zoom" comes before "alpha".
bool UIResource::Before(Symbol a, Symbol b) { return strcmp(a.Str(), b.Str()) < 0; }

// A class `button` with a type `big` gives `button:big`; with a null second symbol the first is
// returned unchanged.
Symbol UIResource::MakeID(Symbol a, Symbol b) {
    if (b.Null()) return a;
    return Symbol(MakeString("%s:%s", a.Str(), b.Str()));
}

UIResource::UIResource(DataArray *data) : mDir() {
    mID = data->Sym(0);
    Init(data, nullptr);
}

// The base must not be null, and it must outlive this resource, since PostLoad goes back to it for
// lists the type doesn't give.
UIResource::UIResource(DataArray *data, const UIResource *base) : mDir() {
    mID = MakeID(base->mID, data->Sym(0));
    Init(data, base);
}

UIResource::~UIResource() {
    mMeshes.clear();
    mTexts.clear();
    mDir = nullptr;
}

// The file comes from the entry's own resource_file, resolved against the data file it is written
// in, else from the base, else it stays empty and IsValid is false.
void UIResource::Init(DataArray *data, const UIResource *base) {
    static Symbol resource_file("resource_file");
    mData = data;
    mBase = base;
    mRefCount = 0;
    DataArray *file = data->FindArray(resource_file, false);
    if (file && file->Size() > 1) {
        mFile = FilePath(FileGetPath(file->File().Str()), file->Str(1));
    } else if (base) {
        mFile = base->mFile;
    } else {
        mFile = FilePath();
    }
}

RndDir *UIResource::Dir() const { return mDir; }

// Doesn't count a user itself; PostLoad does. A deferred Load therefore needs a PostLoad from the
// caller, while an immediate one makes that call here. With users already counted the directory is
// left alone.
void UIResource::Load(bool deferred) {
    if (mRefCount == 0) {
        mDir = nullptr;
        mDir.LoadFile(mFile, deferred);
        // A loader shared after it finished belongs to its directory: holding only the loader,
        // this one would lose it when another holder let the directory go.
        DirLoader *l = mDir.Loader();
        if (deferred && l && l->IsLoaded()) mDir.PostLoad();
    }
    if (!deferred) PostLoad();
}

namespace {

template <class T> T *Required(ObjectDir *dir, const char *name) {
    T *obj = dir->Find<T>(name);
    if (!obj) TheDebug.Fail(MakeString("Could not find %s", name));
    return obj;
}

// The first entry whose key does not sort before `key`.
template <class V, class K> typename V::const_iterator LowerBound(const V &v, Symbol key, K keyOf) {
    // A binary search, so the list must already be sorted by Before. The match need not be exact:
    // with `focused` and `normal` listed, `disabled` yields `focused`, and `selected` sorts after
    // both and yields the end.
    return std::lower_bound(v.begin(), v.end(), key,
                            [&](const typename V::value_type &e, Symbol k) { return UIResource::Before(keyOf(e), k); });
}

}

void UIResource::PostLoad() {
    static Symbol meshes("meshes"), texts("texts");
    // The first user builds the lists; later ones just add to the count and share them.
    if (mRefCount == 0) {
        mDir.PostLoad();
        if (!mDir && !mFile.empty()) {
            // A second holder of a file still loading gets no loader of its own: by its post-load
            // the first one has finished, and the file is taken from there.
            mDir.LoadFile(mFile, false);
        }
        RndDir *dir = mDir;
        if (!dir) TheDebug.Fail(MakeString("%s: Couldn't load %s", mID.Str(), mFile.c_str()));
        mMeshes.clear();
        mTexts.clear();
        DataArray *meshList = mData->FindArray(meshes, false);
        if (meshList) {
            // Node 0 is the list's own tag, so entries start at 1. Within an entry node 0 names
            // the mesh and each later node pairs a state with a material.
            for (int i = 1; i < meshList->Size(); i++) {
                DataArray *entry = meshList->Array(i);
                UIMesh m;
                m.mesh = Required<RndMesh>(dir, entry->Str(0));
                for (int j = 1; j < entry->Size(); j++) {
                    DataArray *pair = entry->Array(j);
                    m.mats.push_back({pair->Sym(0), Required<RndMat>(dir, pair->Str(1))});
                }
                // Sorted for LowerBound. The stable sort keeps duplicates of a state in written
                // order, so the first one written is found.
                std::stable_sort(m.mats.begin(), m.mats.end(),
                                 [](const UIMat &a, const UIMat &b) { return Before(a.state, b.state); });
                mMeshes.push_back(m);
            }
        } else if (mBase) {
            // Copies the base's list as it is now, so the base must be post-loaded first and stay
            // loaded while these pointers are used. A `meshes` entry with nothing in it still
            // counts as a list and gives no meshes.
            mMeshes = mBase->mMeshes;
        }
        DataArray *textList = mData->FindArray(texts, false);
        if (textList) {
            for (int i = 1; i < textList->Size(); i++) {
                DataArray *entry = textList->Array(i);
                UIText t;
                t.name = entry->Sym(0);
                t.text = Required<RndText>(dir, entry->Str(1));
                // Nodes 0 and 1 are the template's name and text object, so the font pairs start
                // at 2.
                for (int j = 2; j < entry->Size(); j++) {
                    DataArray *pair = entry->Array(j);
                    t.fonts.push_back({pair->Sym(0), Required<RndFont>(dir, pair->Str(1))});
                }
                std::stable_sort(t.fonts.begin(), t.fonts.end(),
                                 [](const UIFont &a, const UIFont &b) { return Before(a.state, b.state); });
                mTexts.push_back(t);
            }
            // Templates are looked up by name and need this order; meshes are walked from end to
            // end and keep the order written.
            std::stable_sort(mTexts.begin(), mTexts.end(),
                             [](const UIText &a, const UIText &b) { return Before(a.name, b.name); });
        } else if (mBase) {
            mTexts = mBase->mTexts;
        }
    }
    mRefCount++;
}

// Balances one PostLoad. With two users the first call leaves everything in place, and the second
// empties the lists and then drops the directory.
void UIResource::Release() {
    ORV_ASSERT(mRefCount > 0);
    if (mRefCount <= 0) return;
    if (--mRefCount == 0) {
        mMeshes.clear();
        mTexts.clear();
        mDir = nullptr;
    }
}

// The meshes are shared by the resource's users, so a component sets its own state just before it
// draws.
void UIResource::UpdateMeshes(Symbol state) {
    for (UIMesh &m : mMeshes) {
        auto it = LowerBound(m.mats, state, [](const UIMat &e) { return e.state; });
        if (it == m.mats.end()) {
            TheDebug.Notify(MakeString("%s: no mat for %s", mID.Str(), state.Str()));
            return;
        }
        if (m.mesh->Mat() != it->mat) m.mesh->SetMat(it->mat);
    }
}

// The reference points into mTexts and is good until the lists are next cleared or rebuilt.
const UIResource::UIText &UIResource::FindTextTemplate(Symbol name) const {
    auto it = LowerBound(mTexts, name, [](const UIText &e) { return e.name; });
    // Past the end there is no template to give: fatal in every build.
    if (it == mTexts.end()) {
        TheDebug.Fail(MakeString("%s: no text template %s", mID.Str(), name.Str()));
        static const UIText sNone = {Symbol(), nullptr, {}};
        return sNone;
    }
    return *it;
}

// Gives the caller's text object the template's layout and style with the new string; the template
// itself isn't changed.
void UIResource::SetTextData(RndText *t, Symbol name, const char *text) const {
    const UIText &tmpl = FindTextTemplate(name);
    const RndText *src = tmpl.text;
    if (!src) return;
    const RndText::Style &style = src->GetStyle();
    t->SetData(src->GetAlignment(), text, src->Font(), src->Leading(), src->WrapWidth(), style.mSize, style.mItalics,
               style.mColor, src->Markup(), src->GetCapsMode(), src->FixedLength());
}

void UIResource::UpdateText(RndText *t, Symbol name, Symbol state) const {
    const UIText &tmpl = FindTextTemplate(name);
    auto it = LowerBound(tmpl.fonts, state, [](const UIFont &e) { return e.state; });
    if (it == tmpl.fonts.end()) {
        TheDebug.Notify(MakeString("%s: no font for %s", mID.Str(), state.Str()));
        return;
    }
    if (t->Font() != it->font) t->SetFont(it->font);
}

const char *LocalizeToken(Symbol token) {
    // Without a language table (a tool that reads none) every token is untranslated.
    const char *text = TheLocale.Table() ? TheLocale.Localize(token, false) : nullptr;
    if (text) return text;
    // One static shared by the whole program: each untranslated token overwrites the one before.
    RndText::sIgnoreMissingText = token.Str();
    return token.Str();
}

// Buttons of the other axis give 0, so the caller can pass them on: 14 is 1 for a vertical list
// and 0 for a horizontal one.
int ScrollDirection(int button, bool vertical) {
    if (vertical) {
        if (button == 12) return -1;
        if (button == 14) return 1;
    } else {
        if (button == 15) return -1;
        if (button == 13) return 1;
    }
    return 0;
}
