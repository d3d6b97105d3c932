// The game configuration's verbs on the venue's characters: who is on stage, their clips, their
// guitars, the drum kit, the singer's lip sync.
#include "char/CharClipGroup.h"
#include "char/CharClipSet.h"
#include "char/Character.h"
#include "char/FaceFxLipSyncServo.h"
#include "char/OutfitLoader.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GuitarCharacter.h"
#include "game/flow/PlayerConfig.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/ObjDirItr.h"
#include "os/Debug.h"
#include "os/System.h"
#include <algorithm>
#include <cstring>

// The outfit loader arrives as node 2 of the message. Its character gives the player number, that
// player's config gives the guitar and skin, and the skin's "outfit" entry names what to select in
// the loader's "guitars" category. An object of the wrong type ends the call before anything is
// selected.
DataNode GameConfig::OnChangeGuitar(DataArray *msg) {
    OutfitLoader *loader = dynamic_cast<OutfitLoader *>(msg->GetObj(2));
    if (!ORV_CHECK(loader)) return DataNode(0);
    GuitarCharacter *guitarist = dynamic_cast<GuitarCharacter *>(loader->GetCharacter());
    if (!ORV_CHECK(guitarist)) return DataNode(0);
    PlayerConfig *pc = GetPlayerConfig(guitarist->GetPlayerNum());
    Symbol guitar = pc->GetGuitar();
    Symbol skin = pc->GetGuitarSkin();
    DataArray *skinData = SystemConfig()->FindArray("guitars")->FindArray(guitar)->FindArray("skins")->FindArray(skin);
    Symbol outfit = skinData->FindArray("outfit")->Sym(1);
    DataNode *cheat = DataVariable(Symbol("cheat_guitar"));
    // The cheat wins only when the variable holds a non-null symbol. The type is tested first, so
    // a variable of another type is not read as a symbol and the skin's own outfit stands.
    if (cheat && cheat->Type() == kDataSymbol && !cheat->Sym().Null()) outfit = cheat->Sym();
    OutfitLoader::Category *guitars = loader->FindCategory(Symbol("guitars"), true);
    if (!guitars) return DataNode(0);
    loader->Select(guitars, guitars->GetOutfitIndex(DataNode(outfit), true), 1);
    return DataNode(0);
}

DataNode GameConfig::OnChangeDrums(DataArray *msg) {
    OutfitLoader *loader = dynamic_cast<OutfitLoader *>(msg->GetObj(2));
    if (!ORV_CHECK(loader)) return DataNode(0);
    OutfitLoader::Category *drums = loader->FindCategory(Symbol("drums"), true);
    if (!drums) return DataNode(0);
    for (int i = 0; i < drums->NumOutfits(); i++) {
        // The venue name may sit anywhere in the outfit's name and the first match is taken, so
        // the category's order decides between several. A null venue matches nothing and ends at
        // the debug line below.
        if (!mVenue.Null() && strstr(drums->OutfitName(i).Str(), mVenue.Str())) {
            loader->Select(drums, i, 1);
            return DataNode(0);
        }
    }
    TheDebug << MakeString("Could not find drums for venue %s\n", mVenue);
    return DataNode(0);
}

DataNode GameConfig::OnSetLipsyncSong(DataArray *msg) {
    FaceFxLipSyncServo *servo = dynamic_cast<FaceFxLipSyncServo *>(msg->GetObj(2));
    if (ORV_CHECK(servo)) servo->SetSong(mSong.Str(), true);
    return DataNode(0);
}

namespace {

// Loads the outfit's file into the character: "char/OUTFIT/og/OUTFIT.pexa" under the file root,
// or its horse-headed form while that cheat is on.
void PointAtOutfit(Character *c, Symbol outfit) {
    FilePath charRoot(FilePath::sRoot.c_str(), "char");
    // The order counts: charRoot is worked out from the root as it stood before the scope took
    // over, and the last line reads sRoot again while the scope is still alive.
    FilePathRootScope root(charRoot.c_str());
    DataNode *horse = DataVariable(Symbol("cheat_enabled_horse_head_mode"));
    bool horseHead = horse && horse->Type() == kDataInt && horse->Int() == 1;
    // Both formats use the outfit twice: "abc" gives "abc/og/abc.pexa", or "abc/og/abc_horse.pexa"
    // with the cheat.
    const char *name = MakeString(horseHead ? "%s/og/%s_horse.pexa" : "%s/og/%s.pexa", outfit, outfit);
    c->SetProxyFile(FilePath(FilePath::sRoot.c_str(), name), false);
}

// Finds a character by exact name and notes it in taken, which is what saves it from deletion in
// OnChangeChars. It stays in chars, so two members with the same role get the same character and
// the later outfit replaces the earlier.
Character *Take(std::vector<Character *> &chars, std::vector<Character *> &taken, const char *name) {
    for (Character *c : chars) {
        if (!strcmp(c->Name(), name)) {
            taken.push_back(c);
            return c;
        }
    }
    return nullptr;
}

// The band member's part on stage; null for a name that names none.
const char *Role(const char *member) {
    // Tests run from the top and the first hit wins, so a name holding both "sing" and "bass" is a
    // singer.
    if (strstr(member, "sing")) return "singer";
    if (strstr(member, "drum")) return "drummer";
    if (strstr(member, "bass")) return "bassist";
    if (strstr(member, "key")) return "singer";
    return nullptr;
}

CharClipGroup *Group(CharClipSet *set, const char *name, bool required) {
    CharClipGroup *g = set->Find<CharClipGroup>(name, false);
    if (!g && required) ORV_FAIL("Could not find %s", name);
    return g;
}

// Leaves no clips in the group, whereas the table in OnFilterClips passes the number to keep. A
// missing optional group is passed over.
void DeleteAll(CharClipSet *set, const char *name, bool required) {
    if (CharClipGroup *g = Group(set, name, required)) g->DeleteRemaining(0);
}

} // namespace

// The venue's band from the players' choices and the song's band: each player's guitarist and
// the band members take their outfits; the other characters go.
DataNode GameConfig::OnChangeChars(DataArray *msg) {
    ObjectDir *dir = dynamic_cast<ObjectDir *>(msg->GetObj(2));
    // Forgotten before the directory is even checked, so the next multiplayer set filtered counts
    // as the first of a new pair.
    mFirstClipSet = nullptr;
    if (!ORV_CHECK(dir)) return DataNode(0);
    std::vector<Character *> chars, taken;
    // Characters are gathered first so that none is deleted while the iterator walks. Those with
    // "crowd" in their name never enter the list and are neither dressed nor deleted.
    for (ObjDirItr<Character> c(dir, true); c != nullptr; ++c) {
        if (!strstr(c->Name(), "crowd")) chars.push_back(c);
    }
    for (int i = 0; i < mNumPlayers; i++) {
        Character *c = Take(chars, taken, MakeString("guitarist%d", i));
        if (!ORV_CHECK_MSG(c, "false")) return DataNode(0);
        PointAtOutfit(c, mPlayerConfigs[i]->GetOutfit());
        if (GuitarCharacter *g = dynamic_cast<GuitarCharacter *>(c)) {
            // OnChangeGuitar reads this number back to find the player's config.
            g->SetPlayerNum(i);
            mPlayerConfigs[i]->SetGuitarist(g);
        }
    }
    DataArray *band = mSongData ? mSongData->FindArray("band", false) : nullptr;
    if (!band) band = SystemConfig()->FindArray("default_band");
    for (int i = 1; i < band->Size(); i++) {
        Symbol member = band->Sym(i);
        // In multiplayer only the drummer is dressed. The other members' characters stay out of
        // taken, so the loop at the end deletes them.
        if (IsMultiplayer() && !strstr(member.Str(), "drum")) continue;
        const char *role = Role(member.Str());
        // An unknown role stops the whole call before any deletion, while a known role with no
        // character on stage is only noted and skipped.
        if (!ORV_CHECK_MSG(role, "false")) return DataNode(0);
        Character *c = Take(chars, taken, role);
        if (!c) {
            ORV_NOTIFY("change_chars: no %s for %s", role, member);
            continue;
        }
        PointAtOutfit(c, member);
    }
    // Held by reference: a character inside another goes with it.
    std::vector<ObjPtr<Character>> unused;
    // Room for the largest possible count, so the references are not moved to new storage as they
    // are added.
    unused.reserve(chars.size());
    for (Character *c : chars) {
        if (std::find(taken.begin(), taken.end(), c) == taken.end()) unused.emplace_back(this, c);
    }
    // A reference whose character already went with its parent is null by now, and deleting null
    // does nothing.
    for (ObjPtr<Character> &c : unused) delete c.Ptr();
    return DataNode(0);
}

// Strips a band member's clip set to what this song and mode can play.
DataNode GameConfig::OnFilterClips(DataArray *msg) {
    CharClipSet *set = dynamic_cast<CharClipSet *>(msg->GetObj(2));
    if (!ORV_CHECK(set)) return DataNode(0);
    set->RandomizeGroups();
    DeleteAll(set, MakeString(IsMultiplayer() ? "%s_multi_exclude" : "%s_exclude", mVenue), false);
    set->DeleteDomainAny(GetSongTempo(), 3, true, 0);
    if (!IsMultiplayer()) {
        // One of the two win groups is emptied: "win" for a song that wins the campaign,
        // "win_finals" for the others.
        DeleteAll(set, WinCampaignSong() ? "win" : "win_finals", true);
        DeleteAll(set, "sync_head_bang", true);
        DeleteAll(set, "sync_wag", true);
    } else {
        DeleteAll(set, "multi_exclude", false);
        // Calls work in pairs. The first set is remembered, the second is compared with it and the
        // memory is cleared, so the first set must still exist when the second arrives.
        if (CharClipSet *first = mFirstClipSet) {
            // The two players share no clip of the shared group.
            CharClipGroup *mine = Group(set, "shared", true);
            CharClipGroup *theirs = Group(first, "shared", true);
            // With {a, b} in the first set's group and {b, c} in this one, b is deleted here and c
            // stays. Names are copied out first, so no clip pointer is held across the deletes.
            std::vector<Symbol> names;
            for (int i = 0; theirs && i < theirs->NumClips(); i++) {
                if (theirs->Clip(i)) names.push_back(Symbol(theirs->Clip(i)->Name()));
            }
            for (Symbol n : names) {
                CharClip *c = mine ? mine->FindClip(n.Str()) : nullptr;
                if (!c) continue;
                if (!ORV_CHECK_MSG(!(c->PlayFlags() & CharClip::kPlayLocked), "! (c->PlayFlags() & kPlayLocked)")) continue;
                delete c;
            }
            mFirstClipSet = nullptr;
        } else {
            mFirstClipSet = set;
        }
        for (const char *g : {"walk_walk", "walk_turn", "walk_stop", "win_finals", "interact_stage", "interact_right",
                              "interact_back"})
            DeleteAll(set, g, true);
    }
    const struct {
        const char *group;
        int keep;
    } keeps[] = {{"intro", 1}, {"lose", 1}, {"normal", 5}, {"extreme", 5},
                 {"win", 1},   {"win_idle", 1}, {"lose_idle", 1}, {"star_power", 3}};
    // The counts apply to what the exclusions above have left, in both modes.
    for (const auto &k : keeps) {
        if (CharClipGroup *g = Group(set, k.group, true)) g->DeleteRemaining(k.keep);
    }
    return DataNode(0);
}
