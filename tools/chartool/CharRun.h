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
    // The machine's own options (-video_out DIR ...), the program's name first.
    std::vector<char *> machineArgs;
};

// Loads and enters the character, then polls and draws it once a frame; the exit status.
int CharRun(CharRunOptions &o);
