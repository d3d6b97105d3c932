/*
 * Chooses one line of advice by falling through lists from the most specific to the most general.
 * RandomTip builds the list names from the current song and mode, PickTip draws from the entries
 * that qualify, and the chosen entry's first symbol is localized into the text. The lists come
 * from the "tips" configuration, which the constructor looks up once, so that section has to be
 * loaded before Init.
 */
#include "game/meta/Tips.h"
#include "game/flow/GameConfig.h"
#include "game/meta/Campaign.h"
#include "obj/Data.h"
#include "obj/Locale.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "ui/UIResource.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include <vector>

Tips *TheTips = nullptr;

Tips::Tips() : mTips(SystemConfig(Symbol("tips"))) { SetName("tips", ObjectDir::sMainDir); }

Tips::~Tips() {
    if (TheTips == this) TheTips = nullptr;
}

void Tips::Init() {
    ORV_ASSERT_MSG(!TheTips, "!TheTips");
    if (!TheTips) TheTips = new Tips;
}

void Tips::Terminate() {
    delete TheTips;
    TheTips = nullptr;
}

bool Tips::IsTipAllowed(DataArray *tip, Difficulty diff) const {
    DataArray *diffs = tip->FindArray("diff", false);
    if (!diffs) return true;
    // With (diff 0 2), difficulties 0 and 2 pass and 1 does not; element 0 is the word "diff"
    // itself.
    for (int i = 1; i < diffs->Size(); i++) {
        if (diffs->Int(i) == (int)diff) return true;
    }
    return false;
}

DataArray *Tips::PickTip(DataArray *list, const Difficulty *diff) const {
    // Only the entries that qualify are drawn from, so a list without one ends at once.
    std::vector<DataArray *> allowed;
    for (int i = 1; i < list->Size(); i++) {
        if (list->Type(i) != kDataArray) continue;
        DataArray *tip = list->Array(i);
        if (!diff || IsTipAllowed(tip, *diff)) allowed.push_back(tip);
    }
    if (allowed.empty()) return nullptr;
    // Relies on RandomInt leaving out its upper bound: with three candidates the valid indexes are
    // 0, 1 and 2.
    return allowed[RandomInt(0, (int)allowed.size())];
}

String Tips::RandomTip() const {
    // Without a game configuration the song and mode are empty symbols and the difficulty is easy.
    Symbol song = TheGameConfig ? TheGameConfig->GetSong() : Symbol();
    Symbol mode = TheGameConfig ? TheGameConfig->GetMode() : Symbol();
    Difficulty diff = TheGameConfig ? TheGameConfig->GetDifficulty(0) : kDifficultyEasy;
    if (mode == Symbol("career")) {
        DataArray *list = mTips->FindArray(Symbol(MakeString("tips_%s", song.Str())), false);
        // The encore list stands in only when the song has no list of its own; a song list that
        // exists but is empty does not lead here.
        if (!list && TheCampaign && TheCampaign->IsEncoreSong(song)) list = mTips->FindArray("tips_encore", true);
        if (list) {
            // Career tips are drawn with a null difficulty, so their "diff" arrays are not
            // consulted.
            if (DataArray *tip = PickTip(list, nullptr)) return LocalizeToken(tip->Sym(0));
        }
    }
    if (const char *text = TheLocale.Localize(Symbol(MakeString("loading_tip_%s", song.Str())), false)) return text;
    DataArray *list = mTips->FindArray(Symbol(MakeString("tips_%s", mode.Str())), false);
    DataArray *tip = list ? PickTip(list, &diff) : nullptr;
    // Reached both when the mode has no list and when its list holds nothing for this difficulty.
    if (!tip) {
        DataArray *general = mTips->FindArray("tips_general", false);
        tip = general ? PickTip(general, &diff) : nullptr;
    }
    if (!tip) {
        ORV_NOTIFY("No tip for mode %s at difficulty %d\n", mode.Str(), (int)diff);
        return String();
    }
    return LocalizeToken(tip->Sym(0));
}

DataNode Tips::Handle(DataArray *msg, bool warn) {
    static Symbol random_tip("random_tip");
    if (msg->Sym(1) == random_tip) return DataNode(RandomTip());
    return Orv::Object::Handle(msg, warn);
}
