/*
 * Runs one stream at a time through a small state machine kept in file-level variables.
 * SongPreviewStart records the wanted song and range and, when a preview is audible, begins a
 * fade-out. SongPreviewPoll does the rest: it opens the stream, waits until it is ready, fades it
 * in, watches for the end time and fades it out. A new stream is opened just from the idle state,
 * so the old one is gone by then. SongPreviewInit has to come first, as it reads the fade settings
 * and registers the script function.
 */
#include "game/meta/SongPreview.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "game/flow/GameConfig.h"
#include "math/Interp.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "utl/Timer.h"
#include <algorithm>
#include <cmath>

namespace {

const float kSilentDb = -48.0f;
// Without a `preview` entry the song's opening plays.
const float kDefaultEndMs = 15000.0f;

Stream *gStream = nullptr;
float gAtten = 0;
// The volume before attenuation; a new fade starts from it, so interrupting a fade causes no jump.
float gLastVol = kSilentDb;
int gState = kPreviewIdle;
float gStartMs = 0;
float gEndMs = 0;
LinearInterpolator gRamp;
float gRampEndMs = 0;
Timer gRampTimer;
Symbol gSong;
float gFadeRate = 0.1f;
bool gRestart = true;
bool gLoopForever = false;

void DestroyStream() {
    if (!gStream) return;
    gStream->Stop();
    delete gStream;
    gStream = nullptr;
}

void SetStreamVolume(float v) {
    v = std::min(0.0f, std::max(kSilentDb, v));
    gLastVol = v;
    if (gStream) gStream->SetVolume(v - gAtten);
}

void StartFade(float target) {
    gRampTimer.Reset();
    gRampTimer.Start();
    // The rate is in dB per ms: at 0.1 the full 48 dB takes 480 ms, while a fade-out begun at -24
    // dB takes 240 ms. The test keeps a rate of 0 out of the division.
    gRampEndMs = gFadeRate > 0 ? std::fabs(target - gLastVol) / gFadeRate : 0.0f;
    gRamp.Reset(gLastVol, target, 0.0f, gRampEndMs);
}

DataArray *SongAudio(Symbol song) {
    if (TheGameConfig) return TheGameConfig->GetSongAudioData(song);
    return SystemConfig(Symbol("songs"), song)->FindArray("song");
}

void PrepareSong(Symbol song) {
    gState = kPreviewPreparing;
    DestroyStream();
    DataArray *audio = SongAudio(song);
    if (!audio) return;
    const char *name = audio->FindArray("name")->Str(1);
    gStream = TheSynth ? TheSynth->NewStream(name, gStartMs, 0) : nullptr;
    // The state stays at preparing with no stream, so polls do nothing until SongPreviewStart puts
    // it back to idle.
    if (!gStream) {
        // A song whose audio cannot be opened stays silent rather than stopping the menus.
        ORV_NOTIFY("Song preview: no stream for %s", name);
        return;
    }
    DataArray *pans = audio->FindArray("pans")->Array(1);
    DataArray *vols = audio->FindArray("vols")->Array(1);
    for (int i = 0; i < pans->Size(); i++) {
        gStream->SetVolume(i, vols->Float(i));
        gStream->SetPan(i, pans->Float(i));
    }
    gStream->SetVolume(kSilentDb);
}

// A fade's step: the ramp's value while it runs; true once it has reached its end.
bool RampDone() {
    float t = gRampTimer.SplitMs();
    if (t < gRampEndMs) {
        SetStreamVolume(gRamp.Eval(t));
        return false;
    }
    return true;
}

// Element 0 is the function's own name, so a size of 2 is a song alone and 4 adds the start and
// end.
DataNode OnSongPreview(DataArray *args) {
    // A script slip must not stop the menus, in any build.
    if (args->Size() != 2 && args->Size() != 4) {
        ORV_NOTIFY("song_preview: takes a song, or a song, start and end ms (%d arguments given)",
                   args->Size() - 1);
        return DataNode(0);
    }
    Symbol song = args->ForceSym(1);
    if (args->Size() == 4) {
        SongPreviewStart(song, args->Float(2), args->Float(3));
    } else {
        SongPreviewStart(song, 0, 0);
    }
    return DataNode(0);
}

} // namespace

void SongPreviewInit() {
    gSong = Symbol();
    DestroyStream();
    gState = kPreviewIdle;
    gRestart = true;
    gLastVol = kSilentDb;
    DataArray *cfg = SystemConfig(Symbol("sound"), Symbol("song_select"));
    gLoopForever = cfg->FindArray("loop_forever")->Int(1) != 0;
    gFadeRate = cfg->FindArray("fade_rate")->Float(1) * 0.1f;
    gAtten = cfg->FindArray("attenuation")->Float(1);
    DataRegisterFunc(Symbol("song_preview"), OnSongPreview);
}

void SongPreviewTerminate() {
    gSong = Symbol();
    DestroyStream();
}

void SongPreviewStart(Symbol song, float startMs, float endMs) {
    gSong = song;
    gRestart = true;
    gStartMs = startMs;
    gEndMs = endMs;
    // A stream that is not yet audible is dropped at once; an audible one has to fade first. A
    // fade-out already running is left to finish, after which the idle state picks up the song
    // recorded above.
    switch (gState) {
    case kPreviewIdle:
    case kPreviewPreparing:
        DestroyStream();
        gState = kPreviewIdle;
        break;
    case kPreviewFadingIn:
    case kPreviewPlaying:
        gState = kPreviewFadingOut;
        StartFade(kSilentDb);
        break;
    default:
        break;
    }
}

void SongPreviewPoll() {
    switch (gState) {
    case kPreviewIdle:
        if (gSong.Null() || !gRestart) return;
        // The range found here is kept in the globals, so a looping preview does not look it up
        // again on its next round.
        if (gStartMs == 0 && gEndMs == 0) {
            DataArray *preview = SystemConfig(Symbol("songs"), gSong)->FindArray("preview", false);
            if (preview) {
                gStartMs = preview->Float(1);
                gEndMs = preview->Float(2);
            } else {
                gEndMs = kDefaultEndMs;
            }
        }
        PrepareSong(gSong);
        // Once cleared, the idle state waits for another SongPreviewStart; left set, it reopens
        // the same song after the fade-out.
        if (!gLoopForever) gRestart = false;
        break;
    case kPreviewPreparing:
        if (gStream && gStream->IsReady()) {
            SetStreamVolume(kSilentDb);
            StartFade(0.0f);
            gStream->Play();
            gState = kPreviewFadingIn;
        }
        break;
    case kPreviewFadingIn:
        if (RampDone()) gState = kPreviewPlaying;
        break;
    case kPreviewPlaying:
        // The fade-out starts at the end time rather than finishing there, so the excerpt is heard
        // a little beyond it.
        if (gStream->GetTime() >= gEndMs) {
            gState = kPreviewFadingOut;
            StartFade(kSilentDb);
        }
        break;
    case kPreviewFadingOut:
        if (RampDone()) {
            DestroyStream();
            gState = kPreviewIdle;
        }
        break;
    }
}

int SongPreviewGetState() { return gState; }
float SongPreviewLastVolume() { return gLastVol; }
Symbol SongPreviewSong() { return gSong; }
Stream *SongPreviewStream() { return gStream; }
