#pragma once

// The movie textures' hold on the image processing unit: the fromIPU end handler that
// completes a texture's frame decode, installed by the renderer's start-up and taken out while
// the full-screen player uses the unit.
class PsMovie {
public:
    // Installs the handler and resets the unit; nothing when it is installed already.
    static void Init();
    // Takes the handler out; the channel's interrupt stays off until the next Init.
    static void Terminate();
    // The handler is installed.
    static bool Holding();
};
