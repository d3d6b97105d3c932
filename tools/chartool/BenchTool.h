#pragma once
// The animators' bench commands of chartool (debug configuration only).

class ObjectDir;

// chartool distmap: the distance map of clips a and b of the clip set in file, and its nodes;
// with nodes, through the set's criteria, written into a. The exit status.
struct DistMapToolOptions {
    const char *file = nullptr;
    const char *a = nullptr;
    const char *b = nullptr;
    bool nodes = false;
};
int DistMapTool(const DistMapToolOptions &o);

// chartool test: the bench character of scene played through its harness, frame by frame.
#include <string>
#include <vector>
struct BenchTestOptions {
    const char *scene = nullptr;
    const char *clip1 = nullptr;
    const char *clip2 = nullptr;
    const char *driver = "main.drv";
    int transition = -1;
    bool cycle = false;
    float bpm = 0;
    bool metronome = false;
    const char *distMap = nullptr;
    int frames = 1;
    // The machine's arguments: the program and -video_out DIR when given.
    std::vector<char *> machineArgs;
    // Pictures asked for: drawn on the console renderer.
    bool video = false;
    // -audio_out: the system and the machine were started headless, with the sound module, so
    // the metronome's click plays on the sound chip.
    bool headless = false;
};
int BenchTestTool(BenchTestOptions &o);

// chartool verify: the venue's verifier run on a character file, its reports printed.
struct VerifyToolOptions {
    const char *venue = nullptr;
    const char *character = nullptr;
    const char *waypoint = nullptr;
    const char *clip = nullptr;
    // The sweep's message: test_clips, test_waypoints or test_chars; null for one collide.
    const char *sweep = nullptr;
};
int VerifyTool(const VerifyToolOptions &o);
