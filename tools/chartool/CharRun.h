#pragma once
#include <string>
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
};

// Loads and enters the character, then polls and draws it once a frame; the exit status.
int CharRun(CharRunOptions &o);
