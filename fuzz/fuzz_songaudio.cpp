// A song's audio entry as the song list gives it, read by the song audio mixer over a fixed
// song. The input is script text: the entry (song (name ...) (tracks ...) (pans ...) (vols ...)
// (cores ...) (methods ...)), and optionally the mixer's configuration (audio ...) in place of
// the game's, the players' instruments (players guitar bass ...) and mix events
// (mix TRACK "NAME N ..."). Every player's audio then plays every gem of every track (seen,
// hit, missed, released early, ignored), the mix events switch the tracks' channels, and the
// song jumps, slips and pauses: whatever the channel numbers, specifications and submixes,
// nothing may reach outside a channel, track or slot list.
#include "FuzzSupport.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/MasterAudio.h"
#include "beatmatch/MidiParserMgr.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "beatmatch/SongData.h"
#include "beatmatch/SongWriter.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/ObjectDir.h"
#include "os/System.h"
#include "audio/FaderTask.h"
#include "audio/Synth.h"
#include "tests/support/AudioRig.h"
#include "tests/support/BeatMatchConfig.h"
#include "utl/BufStream.h"
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kMaxPlayers = 4;

// The mixer's configuration when the input gives none.
DataArray *gAudioConfig = nullptr;

// Guitar, rhythm, bass and drums with gems on every lane, sustains and chords, and a sung note.
std::string FixedSong() {
    SongWriter w("fuzz");
    w.Tempo(0, 125);
    const char *parts[] = {"PART GUITAR", "PART RHYTHM", "PART BASS", "PART DRUMS"};
    for (const char *name : parts) {
        int t = w.Part(name);
        for (int d = 0; d < 4; d++) {
            for (int i = 0; i < 8; i++) w.Gem(t, d, 480 + 240 * i, i % 3 == 0 ? 480 : 15, i == 7 ? 0x1f : 1 << (i % 5));
        }
        w.Text(t, 960, "[mix 3 kit 1 2 3]");
    }
    int v = w.Part("PART VOCALS");
    w.Midi().AddNote(v, 480, 240, 50);
    return w.Bytes();
}

class SongFileStream : public BufStream {
public:
    explicit SongFileStream(std::string &bytes) : BufStream(&bytes[0], (int)bytes.size(), false) {}
    virtual const char *Name() const { return "fuzz.mid"; }
};

void Init() {
    fuzz::Init(true);
    DataArray *config = DataReadString((std::string(kBeatMatchConfig) + kAudioSections).c_str());
    SetSystemConfig(config);
    config->Release();
    gAudioConfig = DataReadString(kAudioConfig);
    ObjectDir::Init();
    TheSynth = new Synth;
}

// Every gem of every track through every player's audio; a failure on one track (a slot that
// its mapping does not have) leaves the others to play.
void PlayGems(SongData &data, MasterAudio &mixer, std::vector<std::unique_ptr<BeatMatchAudio>> &players,
              float step) {
    for (int t = 0; t < data.NumTracks(); t++) {
        const GameGemList *gems = data.GetGemList(t);
        int n = gems ? gems->NumGems() : 0;
        for (size_t p = 0; p < players.size(); p++) {
            fuzz::Run([&] {
                BeatMatchAudio &a = *players[p];
                a.ChangeTrack(t);
                for (int g = 0; g < n; g++) {
                    float ms = gems->GetGem(g).GetMs();
                    a.SeeGem(t, ms, g);
                    switch ((g + (int)p) % 5) {
                    case 0: a.Hit(t, ms, g, false); break;
                    case 1: a.Miss(t, g % 5, ms, g); break;
                    case 2:
                        a.Hit(t, ms, g, true);
                        a.ReleaseGem(t, ms + 10, g, 30);
                        break;
                    case 3: a.Pass(t, ms, g, g % 2 == 0); break;
                    default: a.Ignore(t, ms, g); break;
                    }
                }
                a.Capturing(t, true);
                a.SetSpeed(t, 1.0f + step);
                a.ResetSlipTrack();
                a.SetFX(kFXCore1, true);
                mixer.Poll();
                a.Capturing(t, false);
            });
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    static std::string sSong = FixedSong();
    DataArray *text = nullptr;
    fuzz::Run([&] { text = DataReadString(fuzz::Text(data, size).c_str()); });
    if (!text) return 0;
    DataArray *entry = text->FindArray("song", false);
    if (!entry) {
        text->Release();
        return 0;
    }
    DataArray *audio = text->FindArray("audio", false);
    if (!audio) audio = gAudioConfig->Array(0);
    DataArray *playersEntry = text->FindArray("players", false);

    std::unique_ptr<PlayerTrackConfigList> list;
    int numPlayers = 1;
    fuzz::Run([&] {
        if (playersEntry) {
            list.reset(new PlayerTrackConfigList);
            for (int i = 1; i < playersEntry->Size() && i <= kMaxPlayers; i++)
                list->AddConfig(-1, playersEntry->ForceSym(i), 3);
            numPlayers = std::max(1, std::min(playersEntry->Size() - 1, kMaxPlayers));
        }
    });
    // The beat master makes the song's MIDI parsers afresh.
    delete TheMidiParserMgr;
    TheMidiParserMgr = nullptr;
    std::unique_ptr<SongData> song(new SongData(numPlayers));
    std::unique_ptr<BeatMaster> master;
    std::vector<std::unique_ptr<BeatMatchAudio>> players;
    bool loaded = false;
    fuzz::Run([&] {
        master.reset(new BeatMaster(song.get()));
        master->SetAudio(audio, numPlayers);
        master->GetAudio()->SetSongData(song.get());
        for (int p = 0; p < numPlayers; p++) {
            players.emplace_back(NewBeatMatchAudio(audio, master.get(), p));
            players.back()->RegisterSongData(*song);
        }
        SongFileStream stream(sSong);
        song->Load(stream, entry, 4, list.get(), Symbol());
        master->GetAudio()->Load(entry, list.get());
        loaded = true;
    });
    if (loaded) {
        MasterAudio *mixer = master->GetAudio();
        fuzz::Run([&] {
            mixer->Play();
            PlayGems(*song, *mixer, players, 0.5f);
        });
        fuzz::Run([&] {
            for (int i = 1; i < text->Size(); i++) {
                if (text->Type(i) != kDataArray) continue;
                DataArray *mix = text->Array(i);
                if (mix->Size() >= 3 && mix->Type(0) == kDataSymbol && mix->Sym(0) == Symbol("mix"))
                    mixer->HandleSubmix(mix->Int(1), mix->Str(2));
            }
            PlayGems(*song, *mixer, players, -0.25f);
        });
        fuzz::Run([&] {
            mixer->SetStereo(false);
            mixer->SetPitchShift(0.5f);
            mixer->EnableFocusVolumes(false);
            mixer->ActivePlayersChanged(0, 3);
            mixer->SetPaused(true);
            mixer->SetPaused(false);
            mixer->Jump(1000);
            mixer->MuteAllTracks(50);
            PlayGems(*song, *mixer, players, 0);
        });
    }
    players.clear();
    master.reset();
    song.reset();
    FaderTask::PollAll();
    text->Release();
    return 0;
}
