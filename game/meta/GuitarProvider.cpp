/*
 * Builds the guitar and skin lists of the front end from the `guitars` configuration and the
 * campaign's unlock state. InitData fills a provider's rows, and the row methods and script verbs
 * then read them, so a change of character, instrument, mode or ownership shows in the rows only
 * after InitData runs again. The skins of a chosen guitar are different: they are worked out
 * afresh on every query. Rows of guitars are pointers into the configuration, not copies.
 */
#include "game/meta/GuitarProvider.h"
#include "game/meta/Campaign.h"
#include "game/meta/ProviderUtl.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include <algorithm>

namespace {

// A list entry may be a bare symbol or an array headed by its name, so both red and (red ...) give
// red.
Symbol EntrySym(DataArray *list, int i) {
    return list->Type(i) == kDataArray ? list->Array(i)->Sym(0) : list->Sym(i);
}

DataArray *GuitarsConfig() { return SystemConfig(Symbol("guitars")); }

// Gives the value after the key, bass for (type bass), and the empty symbol if the key or its
// value is absent.
Symbol Node1Sym(DataArray *entry, const char *key) {
    DataArray *a = entry->FindArray(key, false);
    return a && a->Size() > 1 ? a->Sym(1) : Symbol();
}

}

GuitarProvider::GuitarProvider(const char *name) {
    if (name && *name) NameInRoot(this, name);
}

// Turns away negative rows as well as those past the end. Callers then return a neutral value: the
// empty symbol, 0 or false.
bool GuitarProvider::RowInRange(int row) const {
    return ORV_CHECK_MSG(0 <= row && row < NumData(), "( 0) <= (index) && (index) < ( mGuitars.size())");
}

const char *GuitarProvider::Text(int row, int, int slot) const {
    ORV_ASSERT_MSG(slot == 0, "slot == 0");
    return GetGuitar(row).Str();
}

// These lists have no materials, so a call here is a caller's error.
RndMat *GuitarProvider::Mat(int, int, int) const {
    ORV_ASSERT_MSG(false, "false");
    return nullptr;
}

Symbol GuitarProvider::GetGuitar(int row) const { return RowInRange(row) ? mGuitars[row]->Sym(0) : Symbol(); }

DataNode GuitarProvider::Handle(DataArray *msg, bool warn) {
    static Symbol get_text("get_text"), get_symbol("get_symbol"), list_length("list_length");
    Symbol m = msg->Sym(1);
    if (m == get_text) return DataNode(Text(msg->Int(2), 0, 0));
    if (m == get_symbol) return DataNode(GetGuitar(msg->Int(2)));
    if (m == list_length) return DataNode(NumData());
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return DataNode(kDataUnhandled, 0);
}

// The empty name keeps this provider out of the root directory. The configuration pointer is
// fetched once, here, so the system configuration has to be loaded before construction.
SelectGuitarProvider::SelectGuitarProvider()
    : GuitarProvider(""), mQuickplay(false), mInstrument("guitar"), mGuitarsConfig(GuitarsConfig()) {}

void SelectGuitarProvider::InitData(RndDir *) {
    mGuitars.clear();
    // This case returns before the type filter, so the scythe is offered whatever the instrument
    // and without asking the campaign.
    if (mCharacter == Symbol("grim")) {
        mGuitars.push_back(mGuitarsConfig->FindArray("scythe"));
        return;
    }
    if (mQuickplay)
        TheCampaign->GetQuickplayGuitars(mGuitars);
    else
        TheCampaign->GetItemData(CampaignItem::kGuitar, false, mGuitars);
    RemoveSpecialGuitars();
}

// Keeps the guitars whose type equals mInstrument; one without a type compares as the empty symbol
// and is dropped too. The survivors keep their order, and GetIndex and the rows follow it.
void SelectGuitarProvider::RemoveSpecialGuitars() {
    mGuitars.erase(std::remove_if(mGuitars.begin(), mGuitars.end(),
                                  [this](DataArray *g) { return Node1Sym(g, "type") != mInstrument; }),
                   mGuitars.end());
}

// Gives -1 for a guitar not in the current rows, such as one of the other instrument.
int SelectGuitarProvider::GetIndex(Symbol guitar) const {
    for (int i = 0; i < NumData(); i++) {
        if (mGuitars[i]->Sym(0) == guitar) return i;
    }
    return -1;
}

// Null means either an unknown guitar, which is also reported, or one without a skins list. The
// callers treat both as an empty list.
DataArray *SelectGuitarProvider::Skins(Symbol guitar) const {
    DataArray *entry = mGuitarsConfig->FindArray(guitar, false);
    if (!entry) ORV_NOTIFY("No guitar %s\n", guitar);
    return entry ? entry->FindArray("skins", false) : nullptr;
}

// Keeps the configuration's order and starts at 1 to pass over the tag. Indices count unlocked
// skins only: with a, b and c listed and b locked, c has index 1 here, while TotalNumSkinElements
// still gives 3.
void SelectGuitarProvider::GetSkins(Symbol guitar, SymbolVec &skins) const {
    skins.clear();
    DataArray *list = Skins(guitar);
    for (int i = 1; list && i < list->Size(); i++) {
        Symbol skin = EntrySym(list, i);
        bool unlocked = false;
        if (mQuickplay) {
            // Quickplay isn't tied to one difficulty, so the search stops at the first one at
            // which the skin is unlocked.
            for (int d = 0; d < kNumDifficulties && !unlocked; d++) unlocked = TheCampaign->IsItemUnlocked(skin, (Difficulty)d);
        } else {
            unlocked = TheCampaign->IsItemUnlocked(skin);
        }
        if (unlocked) skins.push_back(skin);
    }
}

Symbol SelectGuitarProvider::GetGuitarSkin(Symbol guitar, int n) const {
    SymbolVec skins;
    GetSkins(guitar, skins);
    if (n < 0 || n >= (int)skins.size()) {
        ORV_NOTIFY("Guitar %s: index %d is not < %d", guitar, n, (int)skins.size());
        return Symbol();
    }
    return skins[n];
}

// Gives -1 for a locked skin as well as for one the guitar doesn't have.
int SelectGuitarProvider::GetSkinIndex(Symbol guitar, Symbol skin) const {
    SymbolVec skins;
    GetSkins(guitar, skins);
    auto at = std::find(skins.begin(), skins.end(), skin);
    return at == skins.end() ? -1 : (int)(at - skins.begin());
}

int SelectGuitarProvider::NumSkinElements(Symbol guitar) const {
    SymbolVec skins;
    GetSkins(guitar, skins);
    return (int)skins.size();
}

// Counts locked skins too; the tag is subtracted, so (skins a b c) with its four nodes gives 3.
int SelectGuitarProvider::TotalNumSkinElements(Symbol guitar) const {
    DataArray *list = Skins(guitar);
    return list ? list->Size() - 1 : 0;
}

// Tells only whether the guitar lists the skin; a locked one is still valid.
bool SelectGuitarProvider::IsValidSkin(Symbol guitar, Symbol skin) const {
    DataArray *list = Skins(guitar);
    for (int i = 1; list && i < list->Size(); i++) {
        if (EntrySym(list, i) == skin) return true;
    }
    return false;
}

StoreGuitarProvider::StoreGuitarProvider() : GuitarProvider("store_guitar_provider") {}

// The store's list sets which guitars appear and in what order, while the rows point at the full
// entries in `guitars`, where type, require and difficulty are looked up. Each store name
// therefore needs an entry there.
void StoreGuitarProvider::InitData(RndDir *) {
    mGuitars.clear();
    DataArray *store = SystemConfig(Symbol("store"), Symbol("guitar"));
    DataArray *guitars = GuitarsConfig();
    for (int i = 1; i < store->Size(); i++) mGuitars.push_back(guitars->FindArray(EntrySym(store, i)));
}

// A guitar without a requirement is in stock. Otherwise its difficulty is checked first, then the
// whole tour is tested at that difficulty. An unknown requirement is reported and counts as met.
bool StoreGuitarProvider::InStock(int row) const {
    if (!RowInRange(row)) return false;
    DataArray *guitar = mGuitars[row];
    DataArray *require = guitar->FindArray("require", false);
    if (!require) return true;
    Symbol need = require->Sym(1);
    Difficulty d = (Difficulty)GetDifficulty(row);
    // The unsigned comparison catches negative values too, since -1 becomes a very large number.
    if ((unsigned)d >= (unsigned)kNumDifficulties) {
        ORV_NOTIFY("%s has no difficulty %d\n", guitar->Sym(0), (int)d);
        return false;
    }
    if (need == Symbol("tour_passed")) return TheCampaign->AllSongsPassed(d);
    if (need == Symbol("tour_5_star")) return TheCampaign->AllSongsFiveStars(d);
    ORV_NOTIFY("%s has unknown requirement %s\n", guitar->Sym(0), need);
    return true;
}

Symbol StoreGuitarProvider::GetType(int row) const { return RowInRange(row) ? Node1Sym(mGuitars[row], "type") : Symbol(); }

// Gives 0 for a bad row, a missing entry or one without a value, so InStock tests such a guitar at
// difficulty 0.
int StoreGuitarProvider::GetDifficulty(int row) const {
    if (!RowInRange(row)) return 0;
    DataArray *d = mGuitars[row]->FindArray("difficulty", false);
    return d && d->Size() > 1 ? d->Int(1) : 0;
}

DataNode StoreGuitarProvider::Handle(DataArray *msg, bool warn) {
    static Symbol init_data("init_data"), in_stock("in_stock"), get_type("get_type"), difficulty("difficulty");
    Symbol m = msg->Sym(1);
    if (m == init_data) {
        InitData(nullptr);
        return DataNode(0);
    }
    if (m == in_stock) return DataNode(InStock(msg->Int(2)));
    if (m == get_type) return DataNode(GetType(msg->Int(2)));
    if (m == difficulty) return DataNode(GetDifficulty(msg->Int(2)));
    // The store's own verbs are tried first; text, symbol and length requests fall through to the
    // base.
    return GuitarProvider::Handle(msg, warn);
}

StoreSkinProvider::StoreSkinProvider() { NameInRoot(this, "store_skin_provider"); }

RndMat *StoreSkinProvider::Mat(int, int, int) const {
    ORV_ASSERT_MSG(false, "false");
    return nullptr;
}

// Drops skins whose guitar is still locked and those that no guitar lists. Unlocking a guitar adds
// its skins only when this runs again, which scripts ask for with init_data.
void StoreSkinProvider::InitData(RndDir *) {
    mSkins.clear();
    std::vector<DataArray *> skins;
    TheCampaign->GetItemData(CampaignItem::kSkin, true, skins);
    for (DataArray *skin : skins) {
        Symbol owner = GetOwnerGuitar(skin->Sym(0));
        if (owner != Symbol() && TheCampaign->IsItemUnlocked(owner)) mSkins.push_back(skin->Sym(0));
    }
}

Symbol StoreSkinProvider::GetSkin(int row) const {
    if (!ORV_CHECK_MSG(0 <= row && row < NumData(), "( 0) <= (index) && (index) < ( mSkins.size())")) return Symbol();
    return mSkins[row];
}

// Searches every guitar's skins in configuration order, passing over guitars without a list.
// InitData calls it once for each skin the campaign returns.
Symbol StoreSkinProvider::GetOwnerGuitar(Symbol skin) const {
    DataArray *guitars = GuitarsConfig();
    for (int i = 1; i < guitars->Size(); i++) {
        DataArray *list = guitars->Array(i)->FindArray("skins", false);
        for (int j = 1; list && j < list->Size(); j++) {
            if (EntrySym(list, j) == skin) return guitars->Array(i)->Sym(0);
        }
    }
    ORV_NOTIFY("Didn't find guitar for skin %s", skin);
    return Symbol();
}

DataNode StoreSkinProvider::Handle(DataArray *msg, bool warn) {
    static Symbol get_text("get_text"), get_symbol("get_symbol"), list_length("list_length"), get_guitar("get_guitar"),
        init_data("init_data");
    Symbol m = msg->Sym(1);
    if (m == get_text) return DataNode(Text(msg->Int(2), 0, 0));
    if (m == get_symbol) return DataNode(GetSkin(msg->Int(2)));
    if (m == list_length) return DataNode(NumData());
    // Goes from row to skin to owning guitar, so the search runs on each request.
    if (m == get_guitar) return DataNode(GetGuitar(msg->Int(2)));
    if (m == init_data) {
        InitData(nullptr);
        return DataNode(0);
    }
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return DataNode(kDataUnhandled, 0);
}
