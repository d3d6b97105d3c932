// The game configuration's verbs on the venue's characters: their guitars, the drum kit, the
// singer's lip sync.
#include "char/FaceFxLipSyncServo.h"
#include "char/OutfitLoader.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GuitarCharacter.h"
#include "game/flow/PlayerConfig.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/System.h"
#include <cstring>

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

// The band's characters and their clip sets come with the characters' library; until then the
// venue keeps the characters it was built with.
DataNode GameConfig::OnChangeChars(DataArray *msg) {
    ORV_NOTIFY("change_chars: no characters");
    return DataNode(0);
}

DataNode GameConfig::OnFilterClips(DataArray *msg) {
    ORV_NOTIFY("filter_clips: no clip sets");
    return DataNode(0);
}
