#pragma once
#include <string>
#include <vector>

class ObjectDir;

// The file loaded with the character library started (the renderer, loader and tasks too); null
// after a report. Unload deletes it and stops them. In edit mode the load manager treats the
// content as the editor does, as the animators' bench works on it.
ObjectDir *LoadFile(const char *file, bool editMode = false);
void Unload(ObjectDir *loaded);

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

// chartool footsteps: the toes' steps of a clip, right toe and left toe by the frame's parity.
int FootstepsTool(const char *file, const char *clip);

// One query of chartool waypoints, in the order given.
struct WaypointQuery {
    enum Kind { kFind, kNearest, kPath, kLongest, kDelta } kind;
    std::string name;
    int masks[2] = {0, 0};
    float values[4] = {0, 0, 0, 0};
};

// chartool waypoints' options; the seed draws the places the waypoints take on the list.
struct WaypointToolOptions {
    const char *file = nullptr;
    int seed = 0;
    std::vector<WaypointQuery> queries;
};

// Parses a query's values (from argv) into q; false with the reason.
bool WaypointQueryParse(WaypointQuery::Kind kind, char **values, WaypointQuery &q, std::string &why);
// Loads the file and prints a line for each query; the exit status.
int WaypointTool(WaypointToolOptions &o);
