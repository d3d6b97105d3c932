/*
 * Keeps a character's outfit choices by category, works out which outfit each category can show
 * under the definition's rules, and loads and merges the files of the shown ones. Select stores a
 * choice and calls TryShow, which updates the hide, exclusion and desire state of other categories
 * and lets those settle in turn. This only marks categories as changed; StartLoad then deletes
 * their old objects and queues new files. When a loader finishes, FinishLoading merges its
 * directory through Filter, which notes the new objects under their category so that they can be
 * deleted later. The categories point into definition arrays, which must outlive them.
 */
#include "char/OutfitLoader.h"
#include "char/Character.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/LoadMgr.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "render/Group.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <cstring>
#include <strings.h>

// Shared by every loader and set through the disable_all property. While it is non-zero, files are
// still loaded but FinishLoading throws them away unmerged.
int OutfitLoader::sDisableAll = 0;

namespace {

// The loader whose property was reached last. The PropSync functions get only an outfit or a
// category, so SyncProperty leaves the loader here for them, and the destructor clears it.
OutfitLoader *gLoader = nullptr;

// The array at node i, or null when the node is something else.
DataArray *ArrayAt(DataArray *a, int i) {
    // Null is accepted as the array, so lookups can be nested and checked once at the end.
    if (!a || i >= a->Size() || a->Type(i) != kDataArray) return nullptr;
    return a->Array(i);
}

// Gives an empty Symbol where the node is missing or is not a symbol.
Symbol SymAt(DataArray *a, int i) {
    if (!a || i >= a->Size() || a->Type(i) != kDataSymbol) return Symbol();
    return a->Sym(i);
}

const char *NodeText(const DataNode &n) {
    if (n.Type() == kDataInt) return MakeString("%d", n.Int());
    if (n.Type() == kDataSymbol || n.Type() == kDataString) return n.Str();
    return "?";
}

// Keeps the order of first adding, which is the order in which ReshowChanged visits the
// categories.
void AddUnique(std::vector<OutfitLoader::Category *> &list, OutfitLoader::Category *c) {
    for (OutfitLoader::Category *k : list) {
        if (k == c) return;
    }
    list.push_back(c);
}

// The value of a saved int8 field: above 127 does not fit and saves as -1.
signed char SmallInt(int v, const char *what, Orv::Object *who) {
    // A value of 200 is reported and saved as -1. For a selected or shown index that reads back as
    // none, while PreLoad refuses a variant of -1 and resets the state.
    if (v > 127 || v < -128) {
        ORV_NOTIFY("%s: %s %d does not fit the saved state, saved as -1", PathName(who), what, v);
        return -1;
    }
    return (signed char)v;
}

}

Symbol OutfitLoader::Outfit::Name() const { return SymAt(mDef, 0); }

OutfitLoader::Category::Category(Orv::Object *owner)
    : mSelected(-1), mDef(nullptr), mDesired(-1), mShown(-1), mBusy(0), mChanged(0), mLoaded(owner) {}

// The object list needs its owner when it is built, so that comes from the source; the assignment
// fills in the rest.
OutfitLoader::Category::Category(const Category &c) : mLoaded(c.mLoaded.Owner()) { *this = c; }

OutfitLoader::Category &OutfitLoader::Category::operator=(const Category &c) {
    if (&c == this) return *this;
    mSelected = c.mSelected;
    mDef = c.mDef;
    mDesired = c.mDesired;
    mShown = c.mShown;
    mBusy = c.mBusy;
    mChanged = c.mChanged;
    mOutfits = c.mOutfits;
    mLoaded = c.mLoaded;
    return *this;
}

Symbol OutfitLoader::Category::Name() const { return SymAt(mDef, 0); }

// A number is taken as a position and a name as the first outfit that carries it. With fail set, a
// miss is reported, but -1 is still returned, so callers have to check for it.
int OutfitLoader::Category::GetOutfitIndex(const DataNode &which, bool fail) const {
    int found = -1;
    if (which.Type() == kDataInt) {
        int i = which.Int();
        if (i >= 0 && i < (int)mOutfits.size()) found = i;
    } else {
        ORV_ASSERT(which.Type() == kDataSymbol);
        if (which.Type() == kDataSymbol || which.Type() == kDataString) {
            Symbol name(which.Str());
            for (size_t i = 0; i < mOutfits.size(); i++) {
                if (mOutfits[i].Name() == name) {
                    found = (int)i;
                    break;
                }
            }
        }
    }
    if (found < 0 && fail) ORV_FAIL("Could not find outfit %s", NodeText(which));
    return found;
}

// The variant belongs to the outfit, not the category, so it is read from the shown outfit and is
// 0 when none is shown.
int OutfitLoader::Category::GetShown(int *variant) const {
    if (variant) *variant = mShown >= 0 ? mOutfits[mShown].mVariant : 0;
    return mShown;
}

int OutfitLoader::Category::GetSelected(int *variant) const {
    if (variant) *variant = mSelected >= 0 ? mOutfits[mSelected].mVariant : 0;
    return mSelected;
}

// Deletes the objects this category's files brought in and marks it changed, so the next StartLoad
// loads it again. The first entry is fetched afresh and erased before its object is deleted, so no
// iterator is held across a delete.
void OutfitLoader::Category::Clear() {
    mChanged = 1;
    while (!mLoaded.empty()) {
        Orv::Object *o = *mLoaded.begin();
        mLoaded.erase(mLoaded.begin());
        delete o;
    }
}

Symbol OutfitLoader::Category::OutfitName(int index) const {
    if (index < 0 || index >= (int)mOutfits.size()) return Symbol("NONE");
    return mOutfits[index].Name();
}

// The caller owns the new array and has to release it, as the list_outfits property does.
DataArray *OutfitLoader::Category::OutfitList() const {
    DataArray *list = new DataArray((int)mOutfits.size());
    for (size_t i = 0; i < mOutfits.size(); i++) list->Node((int)i) = DataNode(mOutfits[i].Name());
    return list;
}

OutfitLoader::OutfitLoader()
    : mExclusions(nullptr), mCanShowFunc(nullptr), mOwnDef(nullptr), mCharacter(this), mMerging(nullptr) {}

// The loaded objects go first, then the loaders, and mOwnDef is released last because categories
// made by AddCategory point into it.
OutfitLoader::~OutfitLoader() {
    for (Category &c : mCategories) c.Clear();
    mDeleted.clear();
    // Files still loading go with the loader; none of them calls back any more.
    std::list<LoaderDesc> pending;
    pending.swap(mFilesPending);
    for (LoaderDesc &d : pending) delete d.file;
    DeleteFailed();
    mCategories.clear();
    if (gLoader == this) gLoader = nullptr;
    if (mOwnDef) mOwnDef->Release();
}

Orv::Object *OutfitLoader::GetCharacter() const {
    if (mCharacter) return mCharacter;
    return Dir();
}

// Rebuilds the categories from the definition, deleting what the old ones had loaded. Lists start
// at node 1 because node 0 holds the tag or name. Selections and hide counts are not set up here;
// SetTypeDef calls Reset for that.
void OutfitLoader::ReadDefinition(DataArray *def) {
    for (Category &c : mCategories) c.Clear();
    mCategories.clear();
    mExclusions = def ? def->FindArray("exclusions", false) : nullptr;
    DataArray *cats = def ? def->FindArray("category", true) : nullptr;
    if (!cats) return;
    for (int i = 1; i < cats->Size(); i++) {
        DataArray *c = ArrayAt(cats, i);
        if (!c) continue;
        mCategories.push_back(Category(this));
        Category &cat = mCategories.back();
        cat.mDef = c;
        for (int j = 1; j < c->Size(); j++) {
            // Entries that are no arrays are skipped and take no index, so outfit indices can
            // differ from node positions.
            Outfit o(ArrayAt(c, j));
            // An outfit given by name alone has nothing but its name.
            if (!o.mDef) continue;
            DataArray *v = o.mDef->FindArray("variant", false);
            // Node 0 is the word variant itself, so an array of 3 nodes means 2 variants.
            o.mNumVariants = v ? v->Size() - 1 : 0;
            cat.mOutfits.push_back(o);
        }
    }
}

// Taking a definition rebuilds and resets the categories. Taking null drops them, unless mOwnDef
// holds their arrays, in which case they stay.
void OutfitLoader::SetTypeDef(DataArray *def) {
    if (!def) {
        // Categories read from the definition going away would point into freed arrays.
        if (!mOwnDef) {
            for (Category &c : mCategories) c.Clear();
            mCategories.clear();
            mExclusions = nullptr;
        }
        Orv::Object::SetTypeDef(def);
        return;
    }
    // The script variable me names this loader's directory while the definition is read and the
    // first outfits are chosen. Its former value is put back at the end.
    static Symbol me("me");
    DataNode *var = DataVariable(me);
    DataNode old = var ? *var : DataNode();
    if (var) *var = DataNode((Orv::Object *)Dir());
    // The categories point into the definition: hold it before reading it.
    def->AddRef();
    Orv::Object::SetTypeDef(def);
    ReadDefinition(def);
    Reset();
    def->Release();
    if (var) *var = old;
}

// The new category has nothing selected or shown until Select is called for it. The returned
// pointer leads into mCategories, so do not keep it across a change to that list.
OutfitLoader::Category *OutfitLoader::AddCategory(Symbol name, const std::vector<Symbol> &outfits) {
    // Built as a definition of its own so the category reads like one from a type.
    DataArray *c = new DataArray((int)outfits.size() + 1);
    c->Node(0) = DataNode(name);
    for (size_t i = 0; i < outfits.size(); i++) {
        DataArray *o = new DataArray(1);
        o->Node(0) = DataNode(outfits[i]);
        c->Node((int)i + 1) = DataNode(o, kDataArray);
        o->Release();
    }
    if (!mOwnDef) {
        mOwnDef = new DataArray(1);
        mOwnDef->Node(0) = DataNode(Symbol("category"));
    }
    mOwnDef->Insert(mOwnDef->Size(), DataNode(c, kDataArray));
    // Inserting the node gave mOwnDef its own hold on the array, so c stays valid below after this
    // release.
    c->Release();
    mCategories.push_back(Category(this));
    Category &cat = mCategories.back();
    cat.mDef = c;
    for (int j = 1; j < c->Size(); j++) cat.mOutfits.push_back(Outfit(c->Array(j)));
    return &mCategories.back();
}

// Every count and index is cleared before the first outfit is selected, because selecting in one
// category changes the counts in others. Done in a single loop, a later category would wipe out
// what an earlier one had just hidden.
void OutfitLoader::Reset() {
    for (Category &c : mCategories) {
        c.mChanged = 1;
        c.mSelected = c.mShown = c.mDesired = -1;
        c.mBusy = 0;
        for (Outfit &o : c.mOutfits) {
            o.mVariant = 0;
            o.mExcluded = 0;
            // The hidden tag starts the count at 1, so an unhide rule from a shown outfit can
            // bring it to 0 and make the outfit available.
            o.mHidden = o.mDef && o.mDef->FindArray("hidden", false) ? 1 : 0;
        }
    }
    for (Category &c : mCategories) Select(&c, 0, 1);
}

OutfitLoader::Category *OutfitLoader::FindCategory(Symbol name, bool fail) {
    for (Category &c : mCategories) {
        if (c.Name() == name) return &c;
    }
    if (fail) ORV_FAIL("%s: no outfit category %s", PathName(this), name.Str());
    return nullptr;
}

// Picks an outfit by index, wrapping round at both ends: with 4 outfits, 5 becomes 1 and -1
// becomes 3. It loads nothing; StartLoad does that.
void OutfitLoader::Select(Category *category, int index, int direction) {
    if (!category) return;
    int n = category->NumOutfits();
    // Nothing to choose from: never a modulo by zero.
    if (n == 0) return;
    index %= n;
    if (index < 0) index += n;
    category->mDesired = -1;
    category->mSelected = index;
    // Forced, so the pick ignores exclusions against it and the categories it conflicts with have
    // to move instead. Hidden outfits are still stepped over, and the selection then follows to
    // the outfit really shown.
    if (TryShow(category, index, direction, true) && category->mShown >= 0) category->mSelected = category->mShown;
}

void OutfitLoader::Select(Symbol category, Symbol outfit, int direction) {
    Category *c = FindCategory(category, true);
    if (!c) return;
    int index = c->GetOutfitIndex(DataNode(outfit), true);
    if (index < 0) return;
    Select(c, index, direction);
}

// Gives the variant's file name, or an empty string when there is none, which MergeRndFile takes
// as nothing to load. The node is evaluated and may be script, so outldr is set first to tell that
// script which loader is asking.
const char *OutfitLoader::GetVariantFile(Outfit *outfit, int variant) {
    static Symbol outldr("outldr");
    DataNode *var = DataVariable(outldr);
    if (var) *var = DataNode((Orv::Object *)this);
    DataArray *v = outfit && outfit->mDef ? outfit->mDef->FindArray("variant", false) : nullptr;
    // Variant 0 is at node 1, after the tag, hence the shift by one.
    if (!v || variant < 0 || variant + 1 >= v->Size()) return "";
    DataNode n = v->Evaluate(variant + 1);
    if (n.Type() != kDataSymbol && n.Type() != kDataString) return "";
    // As a symbol: the node's own text goes with it.
    return Symbol(n.Str()).Str();
}

int OutfitLoader::GetShownVariant(Category *category) {
    int variant = 0;
    if (category) category->GetShown(&variant);
    return variant;
}

// Tells whether a side of an exclusion names what the category shows now. A rule with only a
// category name matches whatever outfit is shown there; one with outfits matches only those.
bool OutfitLoader::IsMatch(DataArray *side, Category *category) {
    if (!side || !category || category->mShown < 0) return false;
    for (int i = 0; i < side->Size(); i++) {
        DataArray *rule = ArrayAt(side, i);
        if (!rule || rule->Size() < 1 || FindCategory(SymAt(rule, 0), false) != category) continue;
        if (rule->Size() == 1) return true;
        for (int j = 1; j < rule->Size(); j++) {
            if (category->GetOutfitIndex(rule->Node(j), false) == category->mShown) return true;
        }
    }
    return false;
}

// Showing nothing, a negative index, is always allowed. Hidden and excluded are counts, and force
// passes over the exclusions but not the hiding. The optional callback has the last word.
bool OutfitLoader::CanShow(Category *category, int index, bool force) {
    if (index < 0) return true;
    if (index >= category->NumOutfits()) return false;
    const Outfit &o = category->mOutfits[index];
    if (o.mHidden > 0) return false;
    if (!force && o.mExcluded > 0) return false;
    return mCanShowFunc ? mCanShowFunc(this, category, index, force) : true;
}

// Shows the outfit at index or the next one allowed in the given direction, and nothing when the
// search comes full circle. The index must be negative or a valid position, since the search ends
// only on meeting it again. False means that the reactions of other categories ruled out an outfit
// tried here.
bool OutfitLoader::TryShow(Category *category, int index, int direction, bool force) {
    // Rules can lead from one category to another and back. The category being settled higher up
    // the call chain is left alone, which ends the recursion.
    if (category->mBusy) return true;
    category->mBusy = 1;
    int n = category->NumOutfits();
    int step = direction >= 1 ? 1 : -1;
    bool result = true;
    int i = index;
    for (;;) {
        while (!CanShow(category, i, force)) {
            // The extra + n keeps a backward step positive: with 3 outfits, going back from 0
            // gives (-1 + 3) % 3 = 2.
            i = n > 0 ? ((i + step) % n + n) % n : -1;
            if (i == index) {
                i = -1;
                break;
            }
        }
        if (i == category->mShown) break;
        std::vector<Category *> list;
        // Takes back the old outfit's rules while mShown still names it; the new outfit's rules go
        // in only after mShown has changed. ChangeRestrictions reads mShown, so another order
        // would leave the counts unbalanced.
        ChangeRestrictions(category, -1, list);
        category->mShown = i;
        category->mChanged = 1;
        ChangeRestrictions(category, 1, list);
        ReshowChanged(list);
        // Other categories have just changed and may have hidden or excluded this outfit in turn.
        // If so, the search goes on from here.
        if (CanShow(category, i, force)) break;
        result = false;
    }
    category->mBusy = 0;
    return result;
}

void OutfitLoader::ReshowChanged(std::vector<Category *> &list) {
    for (size_t k = 0; k < list.size(); k++) {
        Category *c = list[k];
        // A desire from another outfit comes before the category's own selection. The selection
        // itself is not changed, so the category can return to it once the restriction is lifted.
        // Unforced, so exclusions hold here.
        TryShow(c, c->mDesired >= 0 ? c->mDesired : c->mSelected, 1, false);
    }
}

// Applies the shown outfit's rules with delta 1 and takes them back with -1. Affected categories
// are collected in list and are not reshown here, because the counts must be complete first.
void OutfitLoader::ChangeRestrictions(Category *category, int delta, std::vector<Category *> &list) {
    if (category->mShown < 0) return;
    DataArray *def = category->mOutfits[category->mShown].mDef;
    if (!def) return;
    UpdateHide(def->FindArray("hide", false), delta, list);
    // Unhide is hide with the sign turned: showing the outfit lowers the count and removing it
    // raises it again.
    UpdateHide(def->FindArray("unhide", false), -delta, list);
    UpdateExclude(category, delta, list);
    UpdateDesire(def->FindArray("desire", false), delta, list);
}

// Counting lets rules overlap: an outfit hidden by two others stands at 2 and is available only
// after both are gone. A rule with just a category name covers all its outfits.
void OutfitLoader::UpdateHide(DataArray *hide, int delta, std::vector<Category *> &list) {
    if (!hide) return;
    for (int i = 1; i < hide->Size(); i++) {
        DataArray *rule = ArrayAt(hide, i);
        Category *c = rule && rule->Size() > 0 ? FindCategory(SymAt(rule, 0), true) : nullptr;
        if (!c) continue;
        if (rule->Size() > 1) {
            for (int j = 1; j < rule->Size(); j++) {
                int o = c->GetOutfitIndex(rule->Node(j), true);
                if (o >= 0) c->mOutfits[o].mHidden += delta;
            }
        } else {
            for (Outfit &o : c->mOutfits) o.mHidden += delta;
        }
        AddUnique(list, c);
    }
}

// Each exclusion is a pair of sides and works both ways: when the category's shown outfit is on
// one side, the other side is excluded. At most one side is applied per pair.
void OutfitLoader::UpdateExclude(Category *category, int delta, std::vector<Category *> &list) {
    if (!mExclusions) return;
    for (int i = 1; i < mExclusions->Size(); i++) {
        DataArray *pair = ArrayAt(mExclusions, i);
        DataArray *a = ArrayAt(pair, 0), *b = ArrayAt(pair, 1);
        if (!a || !b) continue;
        if (IsMatch(a, category)) {
            Exclude(b, delta, list);
        } else if (IsMatch(b, category)) {
            Exclude(a, delta, list);
        }
    }
}

void OutfitLoader::Exclude(DataArray *side, int delta, std::vector<Category *> &list) {
    // A side has no tag in front, so its rules start at node 0, unlike those in a hide list.
    for (int i = 0; i < side->Size(); i++) {
        DataArray *rule = ArrayAt(side, i);
        Category *c = rule && rule->Size() > 0 ? FindCategory(SymAt(rule, 0), true) : nullptr;
        if (!c) continue;
        if (rule->Size() > 1) {
            for (int j = 1; j < rule->Size(); j++) {
                int o = c->GetOutfitIndex(rule->Node(j), true);
                if (o >= 0) c->mOutfits[o].mExcluded += delta;
            }
        } else {
            for (Outfit &o : c->mOutfits) o.mExcluded += delta;
        }
        AddUnique(list, c);
    }
}

// Entries read as category, outfit and an optional variant number. Taking a desire back simply
// clears it, whichever outfit set it.
void OutfitLoader::UpdateDesire(DataArray *desire, int delta, std::vector<Category *> &list) {
    if (!desire) return;
    for (int i = 1; i < desire->Size(); i++) {
        DataArray *e = ArrayAt(desire, i);
        Category *c = e && e->Size() > 1 ? FindCategory(SymAt(e, 0), true) : nullptr;
        if (!c) continue;
        if (delta >= 0) {
            int o = c->GetOutfitIndex(e->Node(1), true);
            if (o < 0) continue;
            // The variant is set only on an outfit the category has not selected, so the variant
            // of its own selection is not overwritten.
            if (e->Size() > 2 && e->Type(2) == kDataInt && o != c->mSelected) c->mOutfits[o].mVariant = e->Int(2);
            c->mDesired = o;
        } else {
            c->mDesired = -1;
        }
        AddUnique(list, c);
    }
}

// Queues files for the categories marked as changed and leaves the others as they are. It refuses
// to start while files are pending, because the merge relies on the front of the queue being the
// file at hand.
void OutfitLoader::StartLoad(bool async) {
    if (!mFilesPending.empty()) {
        ORV_NOTIFY("%s: still loading %d outfit files, not starting again", PathName(this), (int)mFilesPending.size());
        return;
    }
    DeleteFailed();
    mDeleted.clear();
    for (Category &c : mCategories) {
        if (!c.mChanged) continue;
        // Clear sets mChanged, so the mark can be taken off only after it.
        c.Clear();
        c.mChanged = 0;
        if (c.mShown < 0) continue;
        Outfit &o = c.mOutfits[c.mShown];
        // The variant's file is queued before the outfit's own, and files are merged in queue
        // order. An outfit tagged no_load has no file of its own to fetch.
        if (o.mDef && o.mDef->FindArray("variant", false)) MergeRndFile(GetVariantFile(&o, o.mVariant), &c);
        if (!o.mDef || !o.mDef->FindArray("no_load", false)) MergeRndFile(o.Name().Str(), &c);
    }
    if (!async) WaitPending();
}

void OutfitLoader::WaitPending() {
    {
        while (!mFilesPending.empty()) {
            // The loaders' callbacks shorten the queue during the poll. An unchanged length is how
            // a loader that got nowhere is noticed.
            size_t before = mFilesPending.size();
            TheLoadMgr.PollUntilLoaded(mFilesPending.front().file);
            // A loader that can get no further is dropped rather than waited on forever.
            if (!mFilesPending.empty() && mFilesPending.size() == before && !mFilesPending.front().file->IsLoaded()) {
                ORV_NOTIFY("%s: outfit file %s never finished", PathName(this), mFilesPending.front().file->LoaderFile().c_str());
                mFailed.push_back(mFilesPending.front().file);
                mFilesPending.pop_front();
            }
        }
    }
}

std::vector<std::string> OutfitLoader::PendingFiles() const {
    std::vector<std::string> out;
    for (const LoaderDesc &d : mFilesPending) out.push_back(d.file->LoaderFile().c_str());
    return out;
}

void OutfitLoader::MergeRndFile(const char *name, Category *category) {
    if (!name || !*name) return;
    // The folder is a path already (read or set against the stream root).
    FilePath file;
    {
        // The root is switched only while the path is built and is back before the loader is made.
        // For category hat and name cap the path is hat/cap.pexa under the folder, or under the
        // file root when no folder is set.
        FilePathRootScope root(mDirectory.empty() ? FileRoot() : mDirectory.c_str());
        file.Set(FilePath::sRoot.c_str(), MakeString("%s/%s.pexa", category->Name().Str(), name));
    }
    DirLoader *l = new DirLoader(file, false, this, nullptr, nullptr);
    // The category is stored as an index, not a pointer, because the list can be rebuilt while the
    // file is loading. Filter checks the index against the list's size.
    mFilesPending.push_back(LoaderDesc{l, IndexOf(category)});
}

// Decides for the merge what becomes of each object: from is the loaded one and to the one it
// meets in this directory, or null. The loaded directory itself comes through here too and gets
// its levels of detail, shadow and sinks merged by hand.
int OutfitLoader::Filter(Orv::Object *from, Orv::Object *to) {
    if (from && from == mMerging) {
        Character *file = dynamic_cast<Character *>(from);
        Character *me = dynamic_cast<Character *>(Dir());
        if (!file || !me) return kMergeIgnore;
        ObjVector<Character::Lod> &mine = me->Lods();
        ObjVector<Character::Lod> &theirs = file->Lods();
        if (!theirs.empty() && theirs.size() != mine.size()) {
            ORV_NOTIFY("%s has %d lods, but %s has %d, must match!", PathName(me), (int)mine.size(), PathName(file),
                       (int)theirs.size());
        }
        // Where the numbers of levels differ, only those both characters have are merged.
        size_t common = std::min(mine.size(), theirs.size());
        for (size_t i = 0; i < common; i++) {
            if (mine[i].Group() && theirs[i].Group()) mine[i].Group()->Merge(theirs[i].Group());
        }
        std::vector<RndGroup *> groups;
        for (Character::Lod &l : theirs) {
            if (l.Group()) groups.push_back(l.Group());
        }
        // Each group once, even when two levels share one.
        for (size_t i = 0; i < groups.size(); i++) {
            bool earlier = false;
            for (size_t k = 0; k < i; k++) earlier = earlier || groups[k] == groups[i];
            if (!earlier) delete groups[i];
        }
        RndGroup *shadow = file->Shadow();
        if (shadow && me->Shadow()) {
            me->Shadow()->Merge(shadow);
            delete shadow;
        } else if (shadow) {
            // This character has no shadow group, so the loaded one is moved over. It is detached
            // and renamed into this directory so that it does not go with the loaded directory.
            file->SetShadow(nullptr);
            shadow->SetName(shadow->Name(), me);
            me->SetShadow(shadow);
        }
        me->MergeSinks(file);
        return kMergeIgnore;
    }
    if (!from) return kMergeIgnore;
    // Names given in a delete message are kept out of the merge.
    if (mDeleted.count(from->Name())) return kMergeIgnore;
    if (!to) {
        // Nothing of this name was here, so the object belongs to the category being loaded, and
        // Category::Clear will delete it. The front of the queue is still the file being merged.
        if (!mFilesPending.empty() && mFilesPending.front().cat < (int)mCategories.size())
            mCategories[mFilesPending.front().cat].mLoaded.push_back(from);
        return kMergeReplace;
    }
    if (!strncasecmp(from->Name(), "bone_", 5)) {
        RndTransformable *t = dynamic_cast<RndTransformable *>(from);
        RndTransformable *p = t ? t->TransParent() : nullptr;
        // A bone already here is merged into only when its parent in the file is a bone as well.
        // The top bone of the file is ignored, so the character's own stays.
        return p && !strncasecmp(p->Name(), "bone_", 5) ? kMergeInto : kMergeIgnore;
    }
    if (RndGroup *g = dynamic_cast<RndGroup *>(to)) {
        g->Merge(dynamic_cast<RndGroup *>(from));
        return kMergeIgnore;
    }
    return kMergeReplace;
}

// Merges a loaded file into this directory and then disposes of both the loader and what is left
// of the file's directory.
void OutfitLoader::FinishLoading(DirLoader *l) {
    ObjectDir *loaded = l->Dir();
    ObjectDir *me = Dir();
    if (!sDisableAll && loaded && me) {
        // Room for both directories is made before the merge. With 100 and 30 entries this asks
        // for 2 * (100 + 30 + 20) = 300.
        int names = 2 * (me->HashTable().NumEntries() + loaded->HashTable().NumEntries() + 20);
        int bytes = me->Strings().UsedSize() + loaded->Strings().UsedSize() + 200;
        me->Reserve(names, bytes);
        mMerging = loaded;
        MergeDirs(loaded, me, *this);
        mMerging = nullptr;
    }
    ORV_ASSERT(!mFilesPending.empty() && l == mFilesPending.front().file);
    // The entry goes only now because Filter reads its category during the merge.
    if (!mFilesPending.empty() && mFilesPending.front().file == l) mFilesPending.pop_front();
    // The loader first, while the directory it names is whole (its own poll returns at once
    // once it is gone); then the directory with what the merge left in it.
    delete l;
    delete loaded;
    CheckDone();
}

// A failed file leaves the queue like a finished one, so a single missing file does not hold up
// the rest or the final sync.
void OutfitLoader::FailedLoading(DirLoader *l) {
    ORV_ASSERT(!mFilesPending.empty() && l == mFilesPending.front().file);
    if (mFilesPending.empty() || mFilesPending.front().file != l) return;
    ORV_ASSERT(mFilesPending.front().cat >= (int)mCategories.size() ||
               mCategories[mFilesPending.front().cat].mLoaded.empty());
    mFilesPending.pop_front();
    // Still inside its own clean-up: it goes later.
    mFailed.push_back(l);
    CheckDone();
}

void OutfitLoader::DeleteFailed() {
    std::vector<DirLoader *> failed;
    // The list is emptied before the loaders are deleted, so the loop does not walk a list that
    // could change under it.
    failed.swap(mFailed);
    for (DirLoader *l : failed) delete l;
}

// Acts only once the last file is out of the queue. The sync is left out while this directory is
// itself still loading.
void OutfitLoader::CheckDone() {
    if (!mFilesPending.empty()) return;
    mDeleted.clear();
    ObjectDir *me = Dir();
    if (me && (!me->Loader() || me->Loader()->IsLoaded())) me->SyncObjects();
}

// Finds the category whose files brought the object in.
OutfitLoader::Category *OutfitLoader::InCategory(Orv::Object *obj) {
    if (!obj) return nullptr;
    bool anyLoaded = false;
    for (Category &c : mCategories) {
        anyLoaded = anyLoaded || !c.mLoaded.empty();
        for (auto it = c.mLoaded.begin(); it != c.mLoaded.end(); ++it) {
            if (*it == obj) return &c;
        }
    }
    // Once some category has recorded objects, the records decide. The name test below serves only
    // when there are none at all.
    if (anyLoaded) return nullptr;
    const char *name = obj->Name();
    if (!name || !*name) return nullptr;
    for (Category &c : mCategories) {
        if (c.mShown < 0) continue;
        const char *outfit = c.OutfitName(c.mShown).Str();
        size_t n = strlen(outfit);
        // The outfit name must be the whole object name or end at a dot: cap matches cap.mesh but
        // not cape.mesh.
        if (n && !strncmp(name, outfit, n) && (name[n] == 0 || name[n] == '.')) return &c;
    }
    return nullptr;
}

// Selections and shown outfits stay, so a StartLoad afterwards brings the same outfits back.
void OutfitLoader::Clear() {
    for (Category &c : mCategories) c.Clear();
}

DataNode OutfitLoader::Handle(DataArray *msg, bool warn) {
    static Symbol shown_index("shown_index"), shown_name("shown_name"), shown_variant("shown_variant"),
        select("select"), start_load("start_load"), clear("clear"), reset("reset"), del("delete"),
        selected("selected");
    Symbol m = msg->Sym(1);
    if (m == shown_index || m == shown_name || m == shown_variant || m == selected) {
        // The queries below answer for an unknown category too, with -1, NONE or 0.
        Category *c = FindCategory(msg->Sym(2), true);
        if (m == shown_index) return DataNode(c ? c->mShown : -1);
        if (m == shown_name) return DataNode(c ? c->OutfitName(c->mShown) : Symbol("NONE"));
        if (m == selected) return DataNode(c ? c->OutfitName(c->mSelected) : Symbol("NONE"));
        return DataNode(GetShownVariant(c));
    }
    if (m == select) {
        Select(msg->Sym(2), msg->Sym(3), 1);
        return DataNode(0);
    }
    if (m == start_load) {
        // Returns before the files are merged, unlike setting selected_outfit, which waits for
        // them.
        StartLoad(true);
        return DataNode(0);
    }
    if (m == clear) {
        Clear();
        return DataNode(0);
    }
    if (m == reset) {
        Reset();
        return DataNode(0);
    }
    if (m == del) {
        // The names hold for the files now pending: StartLoad clears them when it begins and
        // CheckDone when the queue is empty. The message therefore has to come after start_load.
        for (int i = 2; i < msg->Size(); i++) mDeleted.insert(msg->Str(i));
        return DataNode("");
    }
    // The base class is asked without a warning, so an unknown message is reported just once, by
    // UnhandledMsg.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

namespace {

bool SyncOutfit(OutfitLoader::Outfit &o, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol name("name"), variant("variant");
    if (i == prop->Size()) return true;
    Symbol n = prop->Sym(i);
    // Both properties are read-only; writing one is accepted and changes nothing.
    if (op != kPropGet) return n == name || n == variant;
    if (n == name) {
        val = DataNode(o.Name());
        return true;
    }
    if (n == variant) {
        // This is the variant's file name, not its number.
        val = DataNode(gLoader ? gLoader->GetVariantFile(&o, o.mVariant) : "");
        return true;
    }
    return false;
}

}

bool PropSync(OutfitLoader::Outfit &o, DataNode &val, DataArray *prop, int i, PropOp op) {
    return SyncOutfit(o, val, prop, i, op);
}

bool PropSync(OutfitLoader::Category &c, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol name("name"), selected_outfit("selected_outfit"), shown_outfit("shown_outfit"),
        desired_outfit("desired_outfit"), list_outfits("list_outfits"), outfits("outfits");
    if (i == prop->Size()) return true;
    Symbol n = prop->Sym(i);
    if (n == outfits) {
        // The list as a whole can only be asked for its size. With an index the rest of the path
        // goes to that outfit.
        if (i + 1 == prop->Size()) {
            if (op != kPropSize) return false;
            val = DataNode(c.NumOutfits());
            return true;
        }
        int k = prop->Int(i + 1);
        if (k < 0 || k >= c.NumOutfits() || (op & (kPropInsert | kPropRemove))) return false;
        return PropSync(c.mOutfits[k], val, prop, i + 2, op);
    }
    if (n == list_outfits) {
        ORV_ASSERT(op == kPropHandle);
        DataArray *l = c.OutfitList();
        val = DataNode(l, kDataArray);
        // The node has its own hold on the array, so the one from OutfitList is given back.
        l->Release();
        return true;
    }
    if (op != kPropGet) {
        if (n == selected_outfit && op == kPropSet && gLoader) {
            int index = c.GetOutfitIndex(val, true);
            if (index < 0) return true;
            // Setting the property picks the outfit and waits until its files are merged. An
            // unknown name is reported above and leaves the selection as it was.
            gLoader->Select(&c, index, 1);
            gLoader->StartLoad(false);
            return true;
        }
        return n == name || n == selected_outfit || n == shown_outfit || n == desired_outfit;
    }
    if (n == name) val = DataNode(c.Name());
    else if (n == selected_outfit) val = DataNode(c.OutfitName(c.mSelected));
    else if (n == shown_outfit) val = DataNode(c.OutfitName(c.mShown));
    else if (n == desired_outfit) val = DataNode(c.OutfitName(c.mDesired));
    else return false;
    return true;
}

bool OutfitLoader::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol directory("directory"), categories("categories"), disable_all("disable_all"),
        character("character");
    // Must come before the calls to PropSync below, which find their loader through it.
    gLoader = this;
    Symbol name = path->Sym(0);
    if (name == directory) return PropSync(mDirectory, val, path, 1, op);
    if (name == disable_all) {
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode(sDisableAll);
        } else {
            sDisableAll = val.Int() != 0;
        }
        return true;
    }
    if (name == categories) {
        // A whole list of (category outfit ...) sets up plain categories without a type.
        if (path->Size() == 1 && op == kPropSet && val.Type() == kDataArray) {
            // The categories go before mOwnDef is released because they may point into it.
            // AddCategory then starts a new one.
            for (Category &c : mCategories) c.Clear();
            mCategories.clear();
            if (mOwnDef) mOwnDef->Release();
            mOwnDef = nullptr;
            DataArray *list = val.Array();
            for (int i = 0; i < list->Size(); i++) {
                DataArray *c = ArrayAt(list, i);
                if (!c || c->Size() < 1) continue;
                std::vector<Symbol> outfits;
                for (int j = 1; j < c->Size(); j++) outfits.push_back(SymAt(c, j));
                AddCategory(SymAt(c, 0), outfits);
            }
            return true;
        }
        if (path->Size() == 1) {
            if (op != kPropSize) return false;
            val = DataNode((int)mCategories.size());
            return true;
        }
        int k = path->Int(1);
        if (k < 0 || k >= (int)mCategories.size() || (op & (kPropInsert | kPropRemove))) return false;
        return PropSync(mCategories[k], val, path, 2, op);
    }
    if (name == character && path->Size() == 1) {
        if (op == kPropGet) {
            val = DataNode(GetCharacter());
            return true;
        }
        if (op == kPropSet) {
            mCharacter = val.GetObj();
            return true;
        }
    }
    return false;
}

// PreLoad reads this back in the same order: the selected and shown pairs of all categories first,
// then for each category an outfit count and three bytes per outfit. Desires are not saved.
void OutfitLoader::Save(BinStream &s) {
    s << OUTFIT_REV;
    Orv::Object::Save(s);
    s << mDirectory;
    s << (short)mCategories.size();
    for (Category &c : mCategories) {
        s << SmallInt(c.mSelected, "selected outfit", this) << SmallInt(c.mShown, "shown outfit", this);
    }
    for (Category &c : mCategories) {
        s << (short)c.mOutfits.size();
        for (Outfit &o : c.mOutfits) {
            s << SmallInt(o.mVariant, "variant", this) << SmallInt(o.mHidden, "hidden count", this)
              << SmallInt(o.mExcluded, "exclusion count", this);
        }
    }
}

// Restores the saved choices if they fit the categories now present, and otherwise resets them.
// Either way it then sends change_outfit and starts loading.
void OutfitLoader::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    // A folder of 256 characters or more does not fit the reader's buffer: the state is not
    // trusted then, and the folder kept.
    bool fits = true;
    int len = 0;
    s >> len;
    if (len < 0 || len > s.ReadLimit()) {
        ORV_FAIL("Bad string length %d in %s", len, s.Name());
        return;
    }
    if (len >= 256) {
        std::vector<char> skip(len);
        // The characters are still read, so the stream stands at the right place for the fields
        // after them.
        s.Read(skip.data(), len);
        fits = false;
    } else {
        char buf[256];
        s.Read(buf, len);
        buf[len] = 0;
        mDirectory.Set(FilePath::sRoot.c_str(), buf);
    }
    short count;
    s >> count;
    fits = fits && count == (short)mCategories.size() && count >= 0;
    // Read whole before anything is stored: a bad state changes nothing.
    std::vector<signed char> picks;
    for (int i = 0; i < count && !s.Fail(); i++) {
        signed char sel, shown;
        s >> sel >> shown;
        picks.push_back(sel);
        picks.push_back(shown);
    }
    std::vector<std::vector<signed char>> outfits;
    for (int i = 0; i < count && !s.Fail(); i++) {
        short n;
        s >> n;
        // Checked before the vector is made, so a bad count cannot ask for a huge block.
        if (n < 0 || n * 3 > s.ReadLimit()) {
            fits = false;
            break;
        }
        std::vector<signed char> values(n * 3);
        for (signed char &v : values) s >> v;
        outfits.push_back(values);
    }
    if (fits && (int)outfits.size() == count) {
        for (int i = 0; i < count && fits; i++) {
            Category &c = mCategories[i];
            int n = c.NumOutfits();
            if (picks[2 * i] < -1 || picks[2 * i] >= n || picks[2 * i + 1] < -1 || picks[2 * i + 1] >= n) fits = false;
            // Fewer saved outfits than now is accepted: with 2 saved and 3 present, the third gets
            // zero for its variant and counts. More than now is refused.
            if ((int)outfits[i].size() / 3 > n) fits = false;
            for (size_t k = 0; fits && k < outfits[i].size(); k += 3) {
                int variant = outfits[i][k];
                int outfit = (int)k / 3;
                // Variant 0 is valid even for an outfit without variants.
                if (variant < 0 || (variant > 0 && variant >= c.mOutfits[outfit].mNumVariants)) fits = false;
            }
        }
    } else {
        fits = false;
    }
    if (fits) {
        for (int i = 0; i < count; i++) {
            Category &c = mCategories[i];
            c.mChanged = 1;
            c.mBusy = 0;
            c.mSelected = picks[2 * i];
            c.mShown = picks[2 * i + 1];
            for (int k = 0; k < c.NumOutfits(); k++) {
                Outfit &o = c.mOutfits[k];
                bool stored = k * 3 < (int)outfits[i].size();
                o.mVariant = stored ? outfits[i][k * 3] : 0;
                // The counts already contain the effect of the shown outfits' rules, so they are
                // stored directly and the rules are not applied again.
                o.mHidden = stored ? outfits[i][k * 3 + 1] : 0;
                o.mExcluded = stored ? outfits[i][k * 3 + 2] : 0;
            }
        }
    } else {
        ORV_NOTIFY("%s: couldn't load outfit state, resetting", PathName(this));
        Reset();
    }
    static Symbol change_outfit("change_outfit");
    DataArray *msg = new DataArray(2);
    msg->Node(0) = DataNode((Orv::Object *)this);
    msg->Node(1) = DataNode(change_outfit);
    // Sent before StartLoad, so a handler can still change the choice. The warning is off because
    // a handler need not exist.
    Handle(msg, false);
    msg->Release();
    StartLoad(true);
}

void OutfitLoader::PostLoad(BinStream &s) {}

void OutfitLoader::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void OutfitLoader::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const OutfitLoader *l = dynamic_cast<const OutfitLoader *>(from);
    if (!l || l == this) return;
    mExclusions = l->mExclusions;
    mDirectory = l->mDirectory;
    if (l->mOwnDef) {
        // The new array is held before the old one is released, which matters when both loaders
        // already share it.
        l->mOwnDef->AddRef();
        if (mOwnDef) mOwnDef->Release();
        mOwnDef = l->mOwnDef;
    }
    mCategories.clear();
    for (const Category &c : l->mCategories) {
        // Built with this loader as the owner of its object list, then filled from the source.
        mCategories.push_back(Category(this));
        mCategories.back() = c;
    }
}
