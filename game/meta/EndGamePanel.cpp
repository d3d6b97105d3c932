/*
 * Answers the scripts of the screen after a song. A headline is built by localizing a token into a
 * template and copying it to the output, with placeholders replaced by words from the message or
 * by the band and venue names. The versus spread and the song score are separate static
 * calculations that keep no state.
 */
#include "game/meta/EndGamePanel.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/meta/Campaign.h"
#include "game/play/Performer.h"
#include "game/play/PerformerGroup.h"
#include "obj/Data.h"
#include "obj/Locale.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include <cstdlib>
#include <cstring>

namespace {

// An entry's word: scripts give a number as readily as a text.
String Word(const DataArray *entry) {
    const DataNode &n = entry->Node(1);
    if (n.Type() == kDataInt) return String(MakeString("%d", n.Int(entry)));
    return String(n.ForceSym(entry).Str());
}

}

// A null entry marks a placeholder filled from the game's state instead of the message. The
// closing brace is part of the match, so {KT_VERB} can't match the start of {KT_VERB_PAST}.
String EndGamePanel::OnGenerateHeadline(const DataArray *msg) const {
    static const struct {
        const char *text;
        const char *entry;
    } kWords[] = {{"{KT_ADJ}", "adj"},
                  {"{KT_NUM}", "num"},
                  {"{KT_VS_NOUN}", "vs_noun"},
                  {"{KT_VS_VERB}", "vs_verb"},
                  {"{KT_VERB_PAST}", "verb_past"},
                  {"{KT_NOUN}", "noun"},
                  {"{KT_VERB}", "verb"},
                  {"{KT_WIN_PHRASE}", "win_phrase"},
                  {"{KT_BAND}", nullptr},
                  {"{KT_VENUE}", nullptr}};
    const char *token = msg->ForceSym(2).Str();
    const char *format = TheLocale.Localize(Symbol(token), false);
    if (!format) {
        ORV_NOTIFY("No headline %s in the locale\n", token);
        // An unknown token becomes its own template, so the headline shows the token instead of
        // nothing.
        format = token;
    }
    String out;
    for (const char *p = format; *p;) {
        bool replaced = false;
        if (*p == '{') {
            for (const auto &w : kWords) {
                size_t len = strlen(w.text);
                if (strncmp(p, w.text, len) != 0) continue;
                if (w.entry) {
                    // Looked up only when the template uses the word, so a message may omit
                    // entries its template doesn't name.
                    out += Word(msg->FindArray(w.entry, true));
                } else if (!strcmp(w.text, "{KT_BAND}")) {
                    out += TheCampaign ? TheCampaign->GetProfileName(TheCampaign->GetProfileSlot()) : "";
                } else {
                    out += TheLocale.Localize(TheGameConfig ? TheGameConfig->GetVenue() : Symbol(), true);
                }
                p += len;
                replaced = true;
                break;
            }
        }
        // A brace that opens no known placeholder is copied like other text. Inserted words are
        // not scanned again.
        if (!replaced) out += *p++;
    }
    if ((int)strlen(out.c_str()) > kMaxHeadline) out = String(std::string(out.c_str(), kMaxHeadline).c_str());
    return out;
}

int EndGamePanel::GetVersusSpread(int a, int b) {
    int larger = a >= b ? a : b;
    // Also keeps the division below from dividing by zero.
    if (larger <= 0) return 2;
    // The percentage is of the larger score and is truncated: 100000 against 94500 is 5.5, taken
    // as 5, so still close, while 94000 gives 6 and returns 1. The product is 64-bit because a
    // difference above about 21 million times 100 would overflow an int.
    int spread = (int)((long long)std::llabs((long long)a - b) * 100 / larger);
    if (spread >= 31) return 0;
    if (spread >= 6) return 1;
    return 2;
}

int EndGamePanel::SongScore() {
    PerformerGroup *group = TheGame ? TheGame->GetPerformerGroup() : nullptr;
    Performer *p = group ? group->MainPerformer() : nullptr;
    return p ? p->GetScore() : 0;
}

DataNode EndGamePanel::Handle(DataArray *msg, bool warn) {
    static Symbol generate_headline("generate_headline"), get_versus_spread("get_versus_spread"),
        song_score("song_score");
    Symbol m = msg->Sym(1);
    if (m == song_score) return DataNode(SongScore());
    if (m == generate_headline) return DataNode(OnGenerateHeadline(msg));
    if (m == get_versus_spread) return DataNode(GetVersusSpread(msg->Int(2), msg->Int(3)));
    return KTPanel::Handle(msg, warn);
}
