#pragma once
#include <string>
#include <vector>

// chartool clip's options.
struct ClipToolOptions {
    const char *file = nullptr;
    const char *clip = nullptr;
    // Frames from, to and step; unset (the clip's range, step 1) when `frames` is false.
    bool frames = false;
    float from = 0, to = 0, step = 1;
    std::vector<std::string> channels;
};

// Parses "A:B:STEP" (STEP above 0); false with the reason otherwise.
bool ClipToolFrames(const char *text, ClipToolOptions &o, std::string &why);
// Loads the file's clip and prints its channels and facing deltas frame by frame; the exit status.
int ClipTool(ClipToolOptions &o);

// chartool predict's options: the clip's root motion from FROM to TO in steps of STEP.
struct PredictToolOptions {
    const char *file = nullptr;
    const char *clip = nullptr;
    float from = 0, to = 0, step = 1;
};

// Prints "FRAME X Y Z ANGLE" of a prediction started at 0, 0 for each step; the exit status.
int PredictTool(PredictToolOptions &o);
