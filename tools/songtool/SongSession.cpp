#include "SongSession.h"
#include "SongSetup.h"
#include "common/PartMapping.h"
#include "common/ToolArgs.h"
#include "game/play/BeatMatch.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/Options.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Player.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/SongDBInterface.h"
#include "beatmatch/GameGem.h"
#include "obj/Data.h"
#include "utl/File.h"
#include "os/Frame.h"
#include "platform/pad/PadDevice.h"
#include <climits>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

const float kFramesPerSecond = 60.0f;
// Song time past the end after which a song that has not ended is given up.
const float kOverrunMs = 60000.0f;

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char *Clock(float ms) {
    int s = (int)(std::max(ms, 0.0f) / 1000.0f);
    return MakeString("%d:%02d", s / 60, s % 60);
}

} // namespace

Symbol ChoosePart(const SongChoice &song, Symbol asked, std::string &error) {
    const std::vector<Symbol> &parts = song.mInstruments;
    auto has = [&](Symbol s) { return std::find(parts.begin(), parts.end(), s) != parts.end(); };
    if (!asked.Null()) {
        for (Symbol p : parts) {
            if (PartNameMatches(asked.Str(), p.Str()) && PlayablePart(p)) return p;
        }
        std::string list;
        for (Symbol p : parts) {
            if (PlayablePart(p)) list += std::string(list.empty() ? "" : " ") + p.Str();
        }
        error = MakeString("the song has no part %s to play (it has: %s)", asked.Str(), list.c_str());
        return Symbol();
    }
    static Symbol guitar("guitar");
    if (has(guitar)) return guitar;
    for (Symbol p : parts) {
        if (PlayablePart(p)) return p;
    }
    error = "the song has no part to play";
    return Symbol();
}

SongSession::SongSession(const SongChoice &song, const PlayOptions &options)
    : mOptions(options), mGame(new GamePanel), mConfig(new GameConfig), mSettings(new Options), mHub(nullptr),
      mSongMs(0), mLastProgress(0) {
    // Two players against each other unless asked otherwise: player 0's outcome ends the song.
    Symbol mode = options.mMode;
    if (mode.Null()) mode = Symbol(options.mPlayers >= 2 ? "multi_faceoff" : "quickplay");
    mConfig->SetMode(mode);
    mConfig->SetNumPlayers(options.mPlayers);
    mConfig->SetSongData(song.mName, song.mData);
    for (int p = 0; p < options.mPlayers; p++) {
        PlayerConfig *pc = mConfig->GetPlayerConfig(p);
        const std::vector<int> &d = options.mDifficulties;
        pc->SetDifficulty((Difficulty)d[std::min<size_t>(p, d.size() - 1)]);
        pc->SetTrackType(options.mPart);
        pc->SetController(Symbol(InstrumentListed("drum_style_instruments", options.mPart) ? "drums" : "guitar"));
        pc->SetAutoplay(options.mAutoplay);
    }
}

SongSession::~SongSession() {
    delete mHub;
    delete mSettings;
    delete mConfig;
    delete mGame;
}

bool SongSession::Play(bool progress, std::string &error) {
    mHub = new BeatMatch;
    mHub->Start();
    // A part with nothing to play would only run the clock to a "won".
    PerformerGroup *group = mHub->GetPerformerGroup();
    for (int i = 0; group && i < group->NumPlayers(); i++) {
        if (TheSongDB->GetTotalGems(group->GetPlayer(i)->GetTrack(), i) > 0) continue;
        error = MakeString("the part %s has no notes at %s", mOptions.mPart.Str(), ToolDifficultyName(mOptions.mDifficulties[std::min<size_t>(i, mOptions.mDifficulties.size() - 1)]));
        return false;
    }
    if (mStartHook && !mStartHook(error)) return false;
    // The timeline's times are song times: it starts with the song.
    if (!mOptions.mInput.empty() && !PadInputStart(mOptions.mInput.c_str(), error)) return false;
    float duration = TheSongDB->GetSongDurationMs();
    long maxFrames = (long)((duration + kOverrunMs) / 1000.0f * kFramesPerSecond);
    // The hub is the frame's game: the pads are read and the input judged before it, against
    // the last frame's song time; the tasks after it, on this frame's.
    FrameStepScope game(kFrameGame, PollHub, this);
    for (long frame = 0;; frame++) {
        RunFrame();
        if (mFrameHook && !mFrameHook(frame)) break;
        float ms = mSongMs;
        if (progress) ShowProgress(ms, false);
        // Past the end the song is over, whoever can tell the game so.
        if (mGame->IsGameOver() || ms > duration) break;
        if (frame > maxFrames) {
            error = MakeString("the song did not end: %.0f ms of song time after %ld frames", ms, frame);
            return false;
        }
    }
    if (progress) ShowProgress(duration, true);
    return true;
}

void SongSession::PollHub(void *session) {
    SongSession *s = static_cast<SongSession *>(session);
    s->mSongMs = s->mHub->Poll();
}

void SongSession::ShowProgress(float ms, bool done) {
    double now = WallSeconds();
    if (!done && now - mLastProgress < 0.25) return;
    mLastProgress = now;
    fprintf(stderr, "\rsongtool: %s / %s%s", Clock(ms), Clock(TheSongDB->GetSongDurationMs()), done ? "\n" : "");
    fflush(stderr);
}

std::vector<PlayerResult> SongSession::Results() const {
    std::vector<PlayerResult> results;
    PerformerGroup *group = mHub ? mHub->GetPerformerGroup() : nullptr;
    for (int i = 0; group && i < group->NumPlayers(); i++) {
        const Player *p = group->GetPlayer(i);
        const Stats &s = p->GetStats();
        results.push_back({p->GetScore(), std::max(s.mLongestStreak, s.mCurrentStreak), p->GetGemsHit(),
                           p->GetGemsPassed(), s.mStarPowerUsages});
    }
    return results;
}

namespace {

// The guitar's fret buttons for slots 0 to 4 (the beat matcher's guitar controller).
const char *const kFretNames[] = {"r2", "circle", "triangle", "cross", "square"};
// Frets go down this long before their gem, the strum comes up this long after it and a
// short gem's frets are let go this long after it.
const int kPrepareMs = 100;
const int kStrumMs = 30;
const int kShortMs = 50;
// A tilt holds select this long, or until the next line.
const int kTiltMs = 50;

std::string Frets(int slots) {
    std::string f;
    for (int s = 0; s < 5; s++) {
        if (slots & (1 << s)) f += std::string(" ") + kFretNames[s];
    }
    return f;
}

} // namespace

bool SongSession::WriteTimeline(const char *out, float fromMs, float toMs, float deployMs, std::string &error) {
    mHub = new BeatMatch;
    PerformerGroup *group = mHub->GetPerformerGroup();
    if (!group || group->NumPlayers() < 1) {
        error = "the song has no player to play";
        return false;
    }
    int track = group->GetPlayer(0)->GetTrack();
    int gems = TheSongDB->GetTotalGems(track, 0);
    if (gems <= 0) {
        error = MakeString("the part %s has no notes at %s", mOptions.mPart.Str(), ToolDifficultyName(mOptions.mDifficulties[0]));
        return false;
    }
    std::string text = MakeString("# %s on a guitar: every gem", mOptions.mPart.Str());
    if (toMs > fromMs) text += MakeString(" but those from %.0f ms to %.0f ms", fromMs, toMs);
    if (deployMs >= 0) text += MakeString(", the guitar tilted at %.0f ms", deployMs);
    text += "; frets held from 100 ms before each and strummed down on it.\n0ms 0.0 plug guitar\n";
    int last = 0;
    // The tilt: select held for a moment over the frets held then, strumming nothing.
    int tiltAt = deployMs >= 0 ? (int)(deployMs + 0.5f) : -1;
    std::string held;
    auto tiltBefore = [&](int ms) {
        if (tiltAt < 0 || ms <= tiltAt) return;
        text += MakeString("%dms 0.0 hold%s select\n", tiltAt, held.c_str());
        if (tiltAt + kTiltMs < ms) text += MakeString("%dms 0.0 hold%s\n", tiltAt + kTiltMs, held.c_str());
        tiltAt = -1;
    };
    for (int i = 0; i < gems; i++) {
        const GameGem &g = TheSongDB->GetGem(track, i);
        if (g.GetMs() >= fromMs && g.GetMs() < toMs) continue;
        int at = (int)(g.GetMs() + 0.5f);
        int next = i + 1 < gems ? (int)(TheSongDB->GetGem(track, i + 1).GetMs() + 0.5f) : at + 10000;
        // Frets go down after the previous gem's come up, and come up before the next's go down.
        int prepare = std::max(at - kPrepareMs, last);
        int nextPrepare = std::max(next - kPrepareMs, (at + next) / 2);
        bool sustain = !g.IgnoreDuration() && g.DurationMs() > 0;
        int end = std::min(sustain ? at + (int)g.DurationMs() : at + kShortMs, std::max(nextPrepare, at + 1));
        int strumUp = std::min(at + kStrumMs, end);
        std::string frets = Frets(g.GetSlots());
        tiltBefore(prepare);
        text += MakeString("%dms 0.0 hold%s\n", prepare, frets.c_str());
        held = frets;
        tiltBefore(at);
        text += MakeString("%dms 0.0 hold%s down\n", at, frets.c_str());
        if (strumUp < end) {
            tiltBefore(strumUp);
            text += MakeString("%dms 0.0 hold%s\n", strumUp, frets.c_str());
        }
        tiltBefore(end);
        text += MakeString("%dms 0.0 hold\n", end);
        held.clear();
        last = end;
    }
    tiltBefore(INT_MAX);
    if (!FileWriteSafely(out, text.data(), (int)text.size())) {
        error = MakeString("can't write %s", out);
        return false;
    }
    return true;
}

bool SongSession::Won() const { return mGame->IsGameOver() ? mGame->WonGame() : true; }
