// Plays songs of the career headless, in virtual time, and finishes each in the career:
//   careertool play SONG... [-c CONFIG] [--difficulty D] [--mode career|multi_coop]
//                           [--autoplay | --input TIMELINE] [--list] [--save FILE]
//                           [--profile NAME]
//   careertool show FILE [-c CONFIG]
//   careertool icon FILE
// Each SONG is played as songtool plays one of the song list (the mode, the song and its venue
// set in the game configuration), then finished for profile slot 0 ("finish_song", in co-op
// "finish_coop_song"), printing
//   finish SONG score S stars N changed C star_cash X status_cash Y status T venue V award A gold G
// (V the venue the song unlocked, "-" when none). At the end:
//   career cash C status T songs_beat B of N
// and with --list the career's song list at the last song's venue, one row a line:
//   row I SONG header H stars S score H check K gold G active A gap F
// (empty texts as "-"). D is 0 to 3 or easy, medium, hard, expert (default expert); co-op has
// two players on guitar and bass. --save FILE reads the career from FILE first when it exists
// (a memory card save's data file) and writes the career back to it at the end, through the
// card's record and a safe write. --profile NAME names profile slot 0 before the songs.
// show decodes a save (FILE a save's data file, or a card folder holding one save): "version
// V"; for each profile that is not empty
//   profile SLOT NAME cash C last_difficulty D tutorials T
// for each of its difficulties with progress
//     difficulty D status S songs_beat B of N character C outfit O guitar G skin K
// and for each song with stars there
//     song SONG stars N score S gold G
// and last "faceoff F". A damaged record is an error.
// icon writes the save's icon for the console's browser: a square of two triangles, one
// shape, textured with a 128x128 picture of its own.
// Exit status 0 when every song was played to its end, 3 when one was lost, 1 on an error, 2
// for a bad command line.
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
#include "game/meta/MemcardMgr.h"
#include "game/meta/SongProvider.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Performer.h"
#include "game/play/Scoring.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/host/HostSafeFile.h"
#include "render/Rnd.h"
#include "utl/BufStream.h"
#include "utl/File.h"
#include <fstream>
#include <iterator>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kExitLost = 3;

const char *Shown(const char *text) { return text && *text ? text : "-"; }

const char kUsage[] = "careertool play SONG... [-c CONFIG] [--difficulty D] [--mode career|multi_coop]\n"
                      "   [--autoplay | --input TIMELINE] [--list] [--save FILE] [--profile NAME]\n"
                      "careertool show FILE [-c CONFIG]\n"
                      "careertool icon FILE\n";

// The icon's little-endian words.
void Put16(std::vector<unsigned char> &out, int v) {
    out.push_back((unsigned char)(v & 0xff));
    out.push_back((unsigned char)((v >> 8) & 0xff));
}
void Put32(std::vector<unsigned char> &out, uint32_t v) {
    Put16(out, (int)(v & 0xffff));
    Put16(out, (int)(v >> 16));
}
void PutFloat(std::vector<unsigned char> &out, float f) { Put32(out, __builtin_bit_cast(uint32_t, f)); }

std::vector<unsigned char> IconBytes() {
    std::vector<unsigned char> out;
    // Fixed point: 4096 is 1.0; y grows downwards.
    const int kOne = 4096;
    const int corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    Put32(out, 0x00010000);
    Put32(out, 1);
    Put32(out, 0x07);
    PutFloat(out, 1.0f);
    Put32(out, 6);
    for (const auto &c : corners) {
        Put16(out, c[0] * kOne * 3 / 4);
        Put16(out, c[1] * kOne * 3 / 4 - kOne);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, -kOne);
        Put16(out, 0);
        Put16(out, c[0] > 0 ? kOne : 0);
        Put16(out, c[1] > 0 ? kOne : 0);
        for (int i = 0; i < 4; i++) out.push_back(0x80);
    }
    // One frame of one key: the shape stands still.
    Put32(out, 0x01);
    Put32(out, 1);
    PutFloat(out, 1.0f);
    Put32(out, 0);
    Put32(out, 1);
    Put32(out, 0);
    Put32(out, 1);
    Put32(out, 0);
    Put32(out, 0);
    PutFloat(out, 0.0f);
    PutFloat(out, 1.0f);
    // The picture: a red ring on blue, 5 bits a channel.
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            int dx = x - 64, dy = y - 64, d2 = dx * dx + dy * dy;
            bool ring = d2 > 30 * 30 && d2 < 50 * 50;
            int r = ring ? 31 : 4, g = ring ? 8 : 6, b = ring ? 4 : 20 + (y >> 4);
            Put16(out, r | g << 5 | b << 10 | 0x8000);
        }
    }
    return out;
}

int WriteIcon(const std::string &path) {
    std::vector<unsigned char> bytes = IconBytes();
    HostSafeFile out;
    if (!out.Open(path) || !out.Write(bytes.data(), bytes.size()) || !out.Commit(false)) {
        fprintf(stderr, "careertool: can't write %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    return 0;
}

// The save file's bytes into the career; false with a message for a file that is no save.
bool ReadSave(const std::string &path, bool missingOK, int &version) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (missingOK) return true;
        fprintf(stderr, "careertool: can't read %s\n", path.c_str());
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if ((int)bytes.size() != kMCSaveSize) {
        fprintf(stderr, "careertool: %s: %d bytes, not a save (a save holds %d)\n", path.c_str(), (int)bytes.size(),
                kMCSaveSize);
        return false;
    }
    BufStream head(bytes.data(), kMCSaveSize, true);
    head >> version;
    if (KTMCReadSave(bytes.data()) != 0) {
        fprintf(stderr, "careertool: %s: a damaged career record\n", path.c_str());
        return false;
    }
    return true;
}

bool WriteSave(const std::string &path) {
    std::vector<char> buf(kMCSaveSize, 0);
    BufStream s(buf.data(), kMCSaveSize, true);
    TheCampaign->Save(s);
    if (s.Fail()) {
        fprintf(stderr, "careertool: the career's record does not fit a save\n");
        return false;
    }
    if (!FileWriteSafely(path.c_str(), buf.data(), kMCSaveSize)) {
        fprintf(stderr, "careertool: can't write %s\n", path.c_str());
        return false;
    }
    return true;
}

void PrintSave(int version) {
    Campaign &c = *TheCampaign;
    printf("version %d\n", version);
    for (int slot = 0; slot < Campaign::kNumProfiles; slot++) {
        ProfileState &p = c.GetProfile(slot);
        if (p.IsEmpty()) continue;
        printf("profile %d %s cash %d last_difficulty %d tutorials %d\n", slot, p.GetName(), p.GetCash(),
               (int)p.GetLastDifficulty(), p.GetTutorialsDone());
        for (int d = 0; d < kNumDifficulties; d++) {
            const CampaignState &state = p.GetCampaign((Difficulty)d);
            std::vector<const CampaignItem *> songs;
            for (const CampaignItem &item : state.Items()) {
                if (item.GetType() == CampaignItem::kSong && (item.GetStars() > 0 || item.GetHighScore() > 0))
                    songs.push_back(&item);
            }
            if (songs.empty() && state.GetStatus() == 0 && state.GetSongsBeat() == 0) continue;
            const CharInfo &info = state.GetCharInfo();
            printf("  difficulty %d status %d songs_beat %d of %d character %s outfit %s guitar %s skin %s\n", d,
                   state.GetStatus(), state.GetSongsBeat(), state.GetNumSongs(), Shown(info.mCharacter.Str()),
                   Shown(info.mOutfit.Str()), Shown(info.mGuitar.Str()), Shown(info.mSkin.Str()));
            for (const CampaignItem *song : songs) {
                printf("  song %s stars %d score %d gold %d\n", song->GetName().Str(), song->GetStars(),
                       song->GetHighScore(), song->IsGold() ? 1 : 0);
            }
        }
    }
    printf("faceoff %d\n", c.FaceOffUnlocked() ? 1 : 0);
}

// A card folder (stageplay's -memcard DIR) stands for the save's data file in its one save
// directory.
std::string SaveInCard(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return path;
    std::vector<std::string> found;
    for (const fs::directory_entry &d : fs::directory_iterator(path, ec))
        if (fs::is_regular_file(d.path() / "data", ec)) found.push_back((d.path() / "data").string());
    return found.size() == 1 ? found[0] : path;
}

int ShowSave(const std::string &file) {
    Campaign campaign;
    int version = 0;
    std::string path = SaveInCard(file);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        fprintf(stderr, "careertool: %s: no save on the card\n", path.c_str());
        return 1;
    }
    if (!ReadSave(path, false, version)) return 1;
    PrintSave(version);
    fflush(stdout);
    return 0;
}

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

int PlayCareer(const std::vector<const char *> &songs, const PlayOptions &options, bool list, const std::string &save,
               const char *profile) {
    bool coop = options.mMode == Symbol("multi_coop");
    TheRnd->Init();
    SynthInit();
    int code = 0;
    {
        Campaign campaign;
        int version = 0;
        if (!save.empty() && !ReadSave(save, true, version)) {
            TheRnd->Terminate();
            return 1;
        }
        if (profile) campaign.SetProfileName(profile, 0);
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
        if (code != 1 && !save.empty() && !WriteSave(save)) code = 1;
        fflush(stdout);
    }
    TheRnd->Terminate();
    return code;
}

} // namespace

int main(int argc, char **argv) {
    const char *config = nullptr;
    const char *input = nullptr;
    const char *save = nullptr, *profile = nullptr;
    const char *mode = "career";
    bool autoplay = false, list = false;
    PlayOptions options;
    std::vector<const char *> words;
    std::vector<char *> engineArgs = {argv[0]};
    ToolArgs args("careertool", kUsage);
    args.Words(words, "play SONG... | show FILE | icon FILE", 2, 1000);
    args.Text("--save", save);
    args.Text("--profile", profile);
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
    bool show = strcmp(words[0], "show") == 0;
    if (strcmp(words[0], "icon") == 0) {
        if (words.size() != 2) return args.Refuse("icon takes one FILE");
        return WriteIcon(words[1]);
    }
    if (!show && strcmp(words[0], "play") != 0) return args.Refuse(std::string("no command ") + words[0]);
    if (show && words.size() != 2) return args.Refuse("show takes one FILE");
    if (show && (save || profile || autoplay || input || list)) return args.Refuse("show takes only FILE and -c CONFIG");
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

    std::string savePath = save ? ToolAbsolute(save) : std::string();
    if (show) {
        std::string file = ToolAbsolute(words[1]);
        return ToolRunHeadless("careertool", engineArgs, configFile, [&] { return ShowSave(file); });
    }
    return ToolRunHeadless("careertool", engineArgs, configFile,
                           [&] { return PlayCareer(songs, options, list, savePath, profile); });
}
