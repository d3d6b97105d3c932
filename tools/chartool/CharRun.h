#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

// chartool run's options.
struct CharRunOptions {
    const char *file = nullptr;
    int frames = 1;
    float bpm = 120;
    const char *cam = nullptr;
    std::vector<std::string> bones;
    bool logLod = false;
    bool shadow = false;
    bool ps2 = false;
    int seed = 0;
    // The clip that poses the character, and its file.
    const char *clips = nullptr;
    const char *clip = nullptr;
    // Script messages, each sent at the start of its frame to an object of the character: the
    // text of one array, the message's name first.
    struct Msg {
        int frame;
        std::string obj, text;
    };
    std::vector<Msg> msgs;
    // Each frame, the lip-sync servos' poses with a weight.
    bool printPoses = false;
    // main.drv plays PATTERN (flags after a colon, default 4) at frame 0.
    std::string play;
    int playFlags = 4;
    // The walk: teleported to the first waypoint of the stage file, then walking the rest.
    std::vector<std::string> walk;
    const char *stage = nullptr;
    // Played once with flags 4 when the walk is stopping and the driver starves.
    std::string idle;
    bool logDrv = false;
    bool logWalk = false;
    // The machine's own options (-video_out DIR ...), the program's name first.
    std::vector<char *> machineArgs;
    // Frames a second of the clocks (the beat clock follows bpm).
    float fps = 60;
    // Where a scene named relative to the data folder is found.
    std::string dataDir;
    // Objects moved in a line from `from` to `to` over `seconds`, then held.
    struct Move {
        std::string obj;
        float from[3], to[3];
        float seconds;
    };
    std::vector<Move> moves;
    // Properties set before the character enters: "(set PROP VALUE)" to OBJ.
    struct Set {
        std::string obj, prop, value;
    };
    std::vector<Set> sets;
    // Each frame, "F ITEM V...": a servo channel, OBJ.world or OBJ.ydir. Given any, the null
    // renderer's log and the debug text go to standard error, so the output is these lines.
    std::vector<std::string> prints;
    // The song played headless with autoplay (empty: the steady beat clock). Its clocks drive
    // the character; frames -1 plays it to its end. It is also the song the lip-sync servos
    // play: $lipsync_song while the scene loads, its animation found under the first data
    // folder that has it.
    std::string song;
    // MIDI parsers of the song whose events midi.drv plays.
    std::vector<std::string> midi;
    // Outfits selected, category and name, then loaded before the character enters.
    std::vector<std::pair<std::string, std::string>> outfits;
};

class Character;

// Plays the song of `o` headless, as songtool does, with autoplay: the gameplay hub is each
// frame's game. `frame(F)` runs in the frame's drawing step, on the clocks the hub set for it;
// `after(F)` once the frame is over. The song's parsers feed the character as CharRun says.
// The exit status.
int CharRunSong(const CharRunOptions &o, Character *ch, const std::function<void(int)> &frame,
                const std::function<void(int)> &after);

// Loads and enters the character, then polls and draws it once a frame; the exit status.
int CharRun(CharRunOptions &o);
