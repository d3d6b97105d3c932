/*
 * Picks a song and part, then runs a song session with autoplay while a character is drawn along
 * with it. Two hooks join the session to the character: the start hook attaches the song's MIDI
 * parsers to the character's objects, and the frame hook closes each frame and decides whether
 * another follows. The drawing step and the frame hook share one SongFrame, which carries the
 * number of the frame to draw.
 */
#include "CharRun.h"
#include "audio/Synth.h"
#include "beatmatch/MidiParser.h"
#include "char/CharDriverMidi.h"
#include "char/CharIKMidi.h"
#include "char/Character.h"
#include "common/ToolData.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "os/Frame.h"
#include "songtool/SongSession.h"
#include "songtool/SongSetup.h"
#include "utl/MakeString.h"
#include <cstdio>
#include <memory>

namespace {

// The parsers that feed a character's components without being asked: its MIDI IK spots always;
// its MIDI drivers only when nothing else drives the character.
const char kSpotParser[] = "ik_spot_parser";
const char kAnimParser[] = "char_anim_parser";

MidiParser *FindParser(const std::string &name) {
    return ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<MidiParser>(name.c_str(), false) : nullptr;
}

// A parser named in o.midi must exist, or the result is false with the reason in `why`; the two
// built-in parsers are passed over when the song lacks them. Sinks added before a failure stay
// added.
bool HookParsers(const CharRunOptions &o, Character *ch, std::string &why) {
    if (!o.midi.empty()) {
        Orv::Object *drv = ch->FindObject("midi.drv", false);
        if (!drv) {
            why = MakeString("%s has no midi.drv", o.file);
            return false;
        }
        for (const std::string &name : o.midi) {
            MidiParser *p = FindParser(name);
            if (!p) {
                why = MakeString("the song has no MIDI parser %s", name.c_str());
                return false;
            }
            p->AddSink(drv);
        }
    }
    if (MidiParser *spots = FindParser(kSpotParser)) {
        for (ObjDirItr<CharIKMidi> ik(ch, true); ik; ++ik) spots->AddSink(ik);
    }
    bool driven = !o.midi.empty() || !o.play.empty() || !o.walk.empty() || o.clip;
    MidiParser *anim = driven ? nullptr : FindParser(kAnimParser);
    // A null `anim` ends the loop at once, so a driven character gets no sinks here.
    for (ObjDirItr<CharDriverMidi> d(ch, true); anim && d; ++d) anim->AddSink(d);
    return true;
}

struct SongFrame {
    const std::function<void(int)> *frame;
    int number;
};

void DrawSongFrame(void *arg) {
    SongFrame *s = static_cast<SongFrame *>(arg);
    (*s->frame)(s->number);
}

} // namespace

int CharRunSong(const CharRunOptions &o, Character *ch, const std::function<void(int)> &frame,
                const std::function<void(int)> &after) {
    SongChoice choice;
    std::string error;
    if (!ChooseSong(o.song.c_str(), {o.dataDir, ToolBuiltDataDir()}, choice, error)) {
        fprintf(stderr, "chartool: %s\n", error.c_str());
        return 1;
    }
    PlayOptions options;
    options.mAutoplay = true;
    options.mPart = ChoosePart(choice, Symbol(), error);
    if (options.mPart.Null()) {
        fprintf(stderr, "chartool: %s\n", error.c_str());
        return 1;
    }
    PreparePart(choice, options.mPart);
    SynthInit();
    SongFrame state{&frame, 0};
    // Declared after `state`, whose address it holds, and before the session, so on a normal
    // return the session is destroyed first, then this step, then `state`.
    FrameStepScope draw(kFrameDraw, DrawSongFrame, &state);
    int code = 0;
    // A failure leaves the song's objects half made: they are not taken apart on the way out.
    std::unique_ptr<SongSession> owner(new SongSession(choice, options));
    owner->SetStartHook([&](std::string &why) { return HookParsers(o, ch, why); });
    // The number moves on only after `after` has run, ready for the next drawing step. With
    // o.frames 3, frames 0, 1 and 2 run: at f = 2 the test 3 < 3 fails and play stops. A negative
    // count never stops it here.
    owner->SetFrameHook([&](long f) {
        after((int)f);
        state.number = (int)f + 1;
        return o.frames < 0 || f + 1 < o.frames;
    });
    try {
        // Zero frames skips Play altogether and still returns 0.
        if (o.frames != 0 && !owner->Play(false, error)) {
            fprintf(stderr, "chartool: %s\n", error.c_str());
            code = 1;
        }
    } catch (...) {
        owner.release();
        throw;
    }
    return code;
}
