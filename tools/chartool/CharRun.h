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
    // The machine's own options (-video_out DIR ...), the program's name first.
    std::vector<char *> machineArgs;
};

// Loads and enters the character, then polls and draws it once a frame; the exit status.
int CharRun(CharRunOptions &o);
