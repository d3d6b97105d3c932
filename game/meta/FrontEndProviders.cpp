/*
 * Feeds the front end's lists of venues, characters, videos and store items from the system
 * config. Each provider registers itself by name in its constructor and answers script messages in
 * Handle. The first three fill their rows in InitData, which has to run before a row can be read;
 * the store provider instead needs a category set. Rows count from 0 while config entries start at
 * 1, after the array's tag, hence the shifts by one.
 */
#include "game/meta/FrontEndProviders.h"
#include "game/flow/GameConfig.h"
#include "game/meta/Campaign.h"
#include "game/meta/ProviderUtl.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"

namespace {

// An entry may be a bare symbol or an array that starts with one; both x and (x ...) give x.
Symbol EntrySym(DataArray *list, int i) {
    return list->Type(i) == kDataArray ? list->Array(i)->Sym(0) : list->Sym(i);
}

// These lists show text only, so a request for a material is a caller's mistake.
RndMat *NoMat() {
    ORV_ASSERT_MSG(false, "false");
    return nullptr;
}

DataNode Unhandled(Symbol m, bool warn) {
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return DataNode(kDataUnhandled, 0);
}

// Reports a bad row and returns false, on which the callers answer an empty symbol and leave the
// vector untouched.
bool InRange(int row, int size) {
    return ORV_CHECK_MSG(0 <= row && row < size, "( 0) <= (index) && (index) < ( size)");
}

}

VenueProvider::VenueProvider() { NameInRoot(this, "venue_provider"); }

void VenueProvider::InitData(RndDir *) {
    mVenues.clear();
    DataArray *venues = SystemConfig(Symbol("venues"));
    for (int i = 1; i < venues->Size(); i++) {
        // A venue without data gets no row, so later ones move up: if b in (venues a b c) has
        // none, c is row 1.
        if (DataArray *data = TheGameConfig->VenueData(EntrySym(venues, i))) mVenues.push_back(data);
    }
}

const char *VenueProvider::Text(int row, int, int slot) const {
    ORV_ASSERT_MSG(slot == 0, "slot == 0");
    return LocalizeText(GetVenue(row));
}

RndMat *VenueProvider::Mat(int, int, int) const { return NoMat(); }

Symbol VenueProvider::GetVenue(int row) const { return InRange(row, NumData()) ? mVenues[row]->Sym(0) : Symbol(); }

int VenueProvider::GetIndex(Symbol venue) const {
    for (int i = 0; i < NumData(); i++) {
        if (mVenues[i]->Sym(0) == venue) return i;
    }
    return -1;
}

DataNode VenueProvider::Handle(DataArray *msg, bool warn) {
    static Symbol get_venue("get_venue");
    Symbol m = msg->Sym(1);
    if (m == get_venue) return DataNode(GetVenue(msg->Int(2)));
    return Unhandled(m, warn);
}

CharacterProvider::CharacterProvider() : mSection(nullptr), mStoreMode(false) {
    NameInRoot(this, "character_provider");
}

void CharacterProvider::InitData(RndDir *) {
    // The mode is read only here, so a change of mode shows after the next InitData. The section
    // is kept because lookups by name search it directly.
    mSection = mStoreMode ? SystemConfig(Symbol("store"), Symbol("character")) : SystemConfig(Symbol("characters"));
    mChars.clear();
    for (int i = 1; i < mSection->Size(); i++) {
        if (mSection->Type(i) == kDataArray) mChars.push_back(mSection->Array(i));
    }
}

const char *CharacterProvider::Text(int row, int, int) const { return LocalizeText(GetCharacter(row)); }

RndMat *CharacterProvider::Mat(int, int, int) const { return NoMat(); }

bool CharacterProvider::IsActive(int row) const { return TheCampaign->IsItemUnlocked(GetCharacter(row)); }

Symbol CharacterProvider::GetCharacter(int row) const { return InRange(row, NumData()) ? mChars[row]->Sym(0) : Symbol(); }

int CharacterProvider::GetIndex(Symbol character) const {
    // Entry 1 of the section is index 0. Before InitData there is no section and the answer is -1.
    for (int i = 1; mSection && i < mSection->Size(); i++) {
        if (EntrySym(mSection, i) == character) return i - 1;
    }
    return -1;
}

int CharacterProvider::NumOutfits(Symbol character) const {
    DataArray *entry = mSection ? mSection->FindArray(character, false) : nullptr;
    // A character without an entry in the section counts as having one outfit.
    if (!entry) return 1;
    int n = 0;
    for (int i = 1; i < entry->Size(); i++) {
        // Only outfits the campaign has unlocked are counted; elements that aren't arrays are
        // passed over.
        if (entry->Type(i) == kDataArray && TheCampaign->IsItemUnlocked(entry->Array(i)->Sym(0))) n++;
    }
    return n;
}

// Outfit n is element n + 1 of the character's entry. An unknown character gives an empty symbol
// silently, a bad n gives one with a notice.
Symbol CharacterProvider::GetCharacterOutfit(Symbol character, int n) const {
    DataArray *entry = mSection ? mSection->FindArray(character, false) : nullptr;
    if (!entry) return Symbol();
    // For (x (a) (b)) the size is 3, so n may be 0 or 1; n = 2 is turned away since 2 + 1 reaches
    // the size.
    if (n < 0 || n + 1 >= entry->Size() || entry->Type(n + 1) != kDataArray) {
        ORV_NOTIFY("%s has no outfit %d\n", character, n);
        return Symbol();
    }
    return entry->Array(n + 1)->Sym(0);
}

DataNode CharacterProvider::Handle(DataArray *msg, bool warn) {
    static Symbol get_text("get_text"), set_store_mode("set_store_mode"), get_symbol("get_symbol"),
        get_index("get_index"), list_length("list_length"), init_data("init_data"), is_active("is_active"),
        num_outfits("num_outfits"), get_outfit("get_outfit");
    Symbol m = msg->Sym(1);
    if (m == get_text) return DataNode(Text(msg->Int(2), 0, 0));
    if (m == set_store_mode) {
        // Sets the flag alone; the script must send init_data afterwards to swap the rows.
        mStoreMode = msg->Int(2) > 0;
        return DataNode(0);
    }
    if (m == get_symbol) return DataNode(GetCharacter(msg->Int(2)));
    if (m == get_index) return DataNode(GetIndex(msg->ForceSym(2)));
    if (m == list_length) return DataNode(NumData());
    if (m == init_data) {
        InitData(nullptr);
        return DataNode(0);
    }
    if (m == is_active) return DataNode(IsActive(msg->Int(2)));
    if (m == num_outfits) return DataNode(NumOutfits(msg->ForceSym(2)));
    if (m == get_outfit) return DataNode(GetCharacterOutfit(msg->ForceSym(2), msg->Int(3)));
    return Unhandled(m, warn);
}

VideoProvider::VideoProvider() : mSection(nullptr) { NameInRoot(this, "store_video_provider"); }

void VideoProvider::InitData(RndDir *) {
    mSection = SystemConfig(Symbol("store"), Symbol("video"));
    mVideos.clear();
    for (int i = 1; i < mSection->Size(); i++) {
        if (mSection->Type(i) == kDataArray) mVideos.push_back(mSection->Array(i));
    }
}

RndMat *VideoProvider::Mat(int, int, int) const { return NoMat(); }

Symbol VideoProvider::GetVideo(int row) const {
    DataArray *data = GetVideoData(row);
    return data ? data->Sym(0) : Symbol();
}

DataArray *VideoProvider::GetVideoData(int row) const {
    // Null for a bad row, which GetVideo turns into an empty symbol.
    if (!ORV_CHECK_MSG(0 <= row && row < NumData(), "index < mVideos.size()")) return nullptr;
    return mVideos[row];
}

DataArray *VideoProvider::GetVideoData(Symbol video) const {
    // Searches the config and not the rows, so a lookup by name doesn't depend on InitData.
    return SystemConfig(Symbol("store"), Symbol("video"))->FindArray(video);
}

Symbol VideoProvider::GetVideoFile(Symbol video) const {
    DataArray *file = GetVideoData(video)->FindArray("file", false);
    // The file entry needs its tag and a value after it, hence at least two elements.
    if (!file || file->Size() < 2) {
        ORV_NOTIFY("Video %s has no file\n", video);
        return Symbol();
    }
    return file->ForceSym(1);
}

DataNode VideoProvider::Handle(DataArray *msg, bool warn) {
    static Symbol get_video_file("get_video_file"), get_text("get_text"), get_symbol("get_symbol"),
        list_length("list_length"), init_data("init_data");
    Symbol m = msg->Sym(1);
    if (m == get_video_file) return DataNode(GetVideoFile(msg->ForceSym(2)));
    if (m == get_text) return DataNode(Text(msg->Int(2), 0, 0));
    if (m == get_symbol) return DataNode(GetVideo(msg->Int(2)));
    if (m == list_length) return DataNode(NumData());
    if (m == init_data) {
        InitData(nullptr);
        return DataNode(0);
    }
    return Unhandled(m, warn);
}

// The store section is fetched once, so the system config must be loaded before this provider is
// constructed.
StoreItemProvider::StoreItemProvider() : mStore(SystemConfig(Symbol("store"))), mCategory(nullptr) {
    NameInRoot(this, "store_item_provider");
}

void StoreItemProvider::SetCategory(Symbol category) { mCategory = mStore->FindArray(category); }

Symbol StoreItemProvider::GetItem(int n) const {
    // The category is tested first, so an item asked for before set_category gets the notice and
    // an empty symbol.
    if (!mCategory || n < 0 || n >= NumItems()) {
        ORV_NOTIFY("Store item %d is not in the category\n", n);
        return Symbol();
    }
    // In (x a (b 5)) item 1 is element 2, which gives b.
    return EntrySym(mCategory, n + 1);
}

DataNode StoreItemProvider::Handle(DataArray *msg, bool warn) {
    static Symbol set_category("set_category"), list_length("list_length"), get_symbol("get_symbol"),
        get_text("get_text");
    Symbol m = msg->Sym(1);
    if (m == set_category) {
        SetCategory(msg->ForceSym(2));
        return DataNode(0);
    }
    if (m == list_length) return DataNode(NumItems());
    // Both messages answer the item's symbol; the text isn't localized here.
    if (m == get_symbol || m == get_text) return DataNode(GetItem(msg->Int(2)));
    return Unhandled(m, warn);
}
