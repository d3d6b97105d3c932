#pragma once
#include <vector>

// How the program was started, as the platform layer's start-up sets it: plain values every
// library may read.

// The command line's arguments (the pointers); element 0 names the program.
extern std::vector<const char *> gSystemArgs;
// A development tool started the program.
extern bool gUsingTool;

// Files come from the disc (the archive and its names) rather than from the host.
bool UsingCD();
void SetUsingCD(bool b);

// Puts the disc setting back as it was however the scope ends.
class DiscSetting {
public:
    DiscSetting() : mCD(UsingCD()) {}
    ~DiscSetting() { SetUsingCD(mCD); }
    DiscSetting(const DiscSetting &) = delete;
    DiscSetting &operator=(const DiscSetting &) = delete;

private:
    bool mCD;
};
