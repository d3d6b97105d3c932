// Plays songs of the career headless, in virtual time, and finishes each in the career:
//   careertool play SONG... [-c CONFIG] [--difficulty D] [--mode career|multi_coop]
//                           [--autoplay | --input TIMELINE] [--list]
// Each SONG is played as songtool plays one of the song list (the mode, the song and its venue
// set in the game configuration), then finished for profile slot 0 ("finish_song", in co-op
// "finish_coop_song"), printing
//   finish SONG score S stars N changed C star_cash X status_cash Y status T venue V award A gold G
// (V the venue the song unlocked, "-" when none). At the end:
//   career cash C status T songs_beat B of N
// and with --list the career's song list at the last song's venue, one row a line:
//   row I SONG header H stars S score H check K gold G active A gap F
// (empty texts as "-"). D is 0 to 3 or easy, medium, hard, expert (default expert); co-op has
// two players on guitar and bass. Exit status 0 when every song was played to its end, 3 when
// one was lost, 1 on an error, 2 for a bad command line.
#include "songtool/SongSession.h"
#include "songtool/SongSetup.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolHeadless.h"
#include "audio/Synth.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/PlayerConfig.h"
#include "game/meta/Campaign.h"
#include "game/meta/SongProvider.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Performer.h"
#include "game/play/Scoring.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Rnd.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kExitLost = 3;

const char kUsage[] = "careertool play SONG... [-c CONFIG] [--difficulty D] [--mode career|multi_coop]\n"
                      "   [--autoplay | --input TIMELINE] [--list]\n";

const char *Shown(const char *text) { return text && *text ? text : "-"; }

// The song's result in the career, printed; the song was played to its end in `session`.
void FinishSong(SongSession &session, Symbol song, bool coop) {
    Campaign &c = *TheCampaign;
    if (coop) {
        Performer *band = TheGame->GetPerformerGroup()->GetBand();
        int score = band->GetScore(), stars = band->GetNumStars();
        bool changed = c.FinishCoopSong();
        printf("finish %s score %d stars %d changed %d star_cash 0 status_cash 0 status 0 venue - award award_%d_star "
               "gold %d\n",
               song.Str(), score, stars, changed ? 1 : 0, stars, c.IsSongGolded(song) ? 1 : 0);
        return;
    }
    int score = session.Results()[0].mScore;
    int stars = GetStarsForScore(score, 0);
    FinishSongResult r = c.OnFinishCareerSong(score);
    printf("finish %s score %d stars %d changed %d star_cash %d status_cash %d status %d venue %s award %s gold %d\n",
           song.Str(), score, stars, r.mChanged, r.mStarCash, r.mStatusCash, r.mNewStatus, Shown(r.mUnlockedVenue.Str()),
           Shown(r.mAward.Str()), c.IsSongGolded(song) ? 1 : 0);
}

int PlaySong(const char *name, const PlayOptions &asked, bool coop, const std::vector<std::string> &dataDirs) {
    SongChoice choice;
    std::string error;
    if (!ChooseSong(name, dataDirs, choice, error) || choice.mBareMidi) {
        fprintf(stderr, "careertool: %s\n", choice.mBareMidi ? MakeString("%s is not a song of the song list", name) : error.c_str());
        return 1;
    }
    PlayOptions options = asked;
    options.mPart = ChoosePart(choice, Symbol(), error);
    if (options.mPart.Null()) {
        fprintf(stderr, "careertool: %s\n", error.c_str());
        return 1;
    }
    PreparePart(choice, options.mPart);
    std::unique_ptr<SongSession> owner(new SongSession(choice, options));
    SongSession &session = *owner;
    TheGameConfig->SetVenue(TheCampaign->Data().IsStoreSong(choice.mName) ? Symbol()
                                                                          : TheCampaign->Data().GetVenueForSong(choice.mName));
    bool played = false;
    try {
        played = session.Play(isatty(fileno(stderr)) != 0, error);
    } catch (...) {
        // Half-made objects are not taken apart on the way out.
        owner.release();
        throw;
    }
    if (!played) {
        fprintf(stderr, "careertool: %s\n", error.c_str());
        return 1;
    }
    if (!session.Won()) return kExitLost;
    FinishSong(session, choice.mName, coop);
    fflush(stdout);
    return 0;
}

// The song list as the career's song screen shows it, at the venue and difficulty given.
void PrintList(Symbol mode, Symbol venue, int difficulty) {
    GameConfig config;
    config.SetMode(mode);
    config.GetPlayerConfig(0)->SetDifficulty((Difficulty)difficulty);
    config.SetVenue(venue);
    SongProvider list;
    list.InitData(nullptr);
    for (int row = 0; row < list.NumData(); row++) {
        printf("row %d %s header %s stars %s score %s check %d gold %d active %d gap %g\n", row, list.GetSong(row).Str(),
               Shown(list.Text(row, row, 0)), Shown(list.GetStars(row)), Shown(list.GetHighScore(row)),
               list.IsChecked(row) ? 1 : 0, list.IsGold(row) ? 1 : 0, list.IsActive(row) ? 1 : 0, list.GapSize(row));
    }
}

int PlayCareer(const std::vector<const char *> &songs, const PlayOptions &options, bool list) {
    bool coop = options.mMode == Symbol("multi_coop");
    TheRnd->Init();
    SynthInit();
    int code = 0;
    {
        Campaign campaign;
        Symbol lastVenue;
        for (const char *song : songs) {
            int c = PlaySong(song, options, coop, {ToolProjectDataDir(), ToolBuiltDataDir()});
            if (c == 1) {
                code = 1;
                break;
            }
            if (c == kExitLost) code = kExitLost;
            if (!TheCampaign->Data().IsStoreSong(Symbol(song))) lastVenue = TheCampaign->Data().GetVenueForSong(Symbol(song));
        }
        if (code != 1) {
            GameConfig config;
            config.SetMode(options.mMode);
            config.GetPlayerConfig(0)->SetDifficulty((Difficulty)options.mDifficulties[0]);
            const CampaignState &state = campaign.GetCampaign();
            printf("career cash %d status %d songs_beat %d of %d\n", campaign.GetProfile().GetCash(), state.GetStatus(),
                   state.GetSongsBeat(), state.GetNumSongs());
        }
        if (code != 1 && list) {
            // The list's own game configuration, after the one above has gone.
            PrintList(options.mMode, lastVenue, options.mDifficulties[0]);
        }
        fflush(stdout);
    }
    TheRnd->Terminate();
    return code;
}

} // namespace

int main(int argc, char **argv) {
    const char *config = nullptr;
    const char *input = nullptr;
    const char *mode = "career";
    bool autoplay = false, list = false;
    PlayOptions options;
    std::vector<const char *> words;
    std::vector<char *> engineArgs = {argv[0]};
    ToolArgs args("careertool", kUsage);
    args.Words(words, "play SONG...", 2, 1000);
    args.Text("--config|-c", config);
    args.Flag("--autoplay", autoplay);
    args.Flag("--list", list);
    args.Text("--input|-input|-pad", input);
    args.Custom("--difficulty", 1, [&](char **v, std::string &why) {
        int d;
        if (ToolDifficulty(v[0], d)) {
            options.mDifficulties = {d};
            return true;
        }
        why = "not a difficulty (0 to 3, or easy, medium, hard, expert)";
        return false;
    });
    args.Custom("--mode", 1, [&](char **v, std::string &why) {
        if (strcmp(v[0], "career") == 0 || strcmp(v[0], "multi_coop") == 0) {
            mode = v[0];
            return true;
        }
        why = "not a mode (career or multi_coop)";
        return false;
    });
    args.PassOn(engineArgs, kToolSystemOptions | kToolAudioOptions);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    if (strcmp(words[0], "play") != 0) return args.Refuse(std::string("no command ") + words[0]);
    if (autoplay && input) return args.Refuse("--autoplay and --input both play the pads: give one");
    std::vector<const char *> songs(words.begin() + 1, words.end());
    options.mAutoplay = autoplay;
    options.mMode = Symbol(mode);
    options.mPlayers = strcmp(mode, "multi_coop") == 0 ? 2 : 1;
    std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
    if (!ToolConfigReadable("careertool", configFile)) return 1;
    std::string timeline = input && strcmp(input, "sdl") != 0 && strcmp(input, "sdl_guitar") != 0
                               ? ToolAbsolute(input)
                               : std::string(input ? input : "");
    if (!timeline.empty()) options.mInput = timeline;

    return ToolRunHeadless("careertool", engineArgs, configFile, [&] { return PlayCareer(songs, options, list); });
}
