#pragma once
#include "platform/ee/Clock.h"
#include <cstddef>
#include <cstdint>
#include <string>

// The software sound chip that stands in for the SPU2, seen from the host: its output and its
// memory. The sound processor drives it through the sound library (Libsd.h).
//
// It makes 48 kHz stereo on the machine's one clock: output sample n covers the cycles from
// n x 6144 on. The chip renders lazily, whenever a library call, a sink or a flush needs it up
// to date, so what a call sets is heard from the sample of that moment, and a virtual-time run
// gives the same samples every time. Core 0 mixes its voices (dry and into its effect), its
// inputs and its effect into its output, which feeds core 1's outer input; core 1's output,
// after its master volume, is the chip's output.

const int kSpu2Rate = 48000;
const uint32_t kSpu2RamBytes = 2 * 1024 * 1024;
const uint64_t kSpu2CyclesPerSample = kEeClockHz / kSpu2Rate;

// Receives the chip's output as it is rendered: `count` frames of left and right.
class Spu2Sink {
public:
    virtual ~Spu2Sink() {}
    virtual void Write(const int16_t *frames, int count) = 0;
    // True for a sink that plays in real time: the chip then renders every 10 ms of the clock
    // on its own, not only when asked.
    virtual bool Live() const { return false; }
};

// A sink hears the output from the moment it is added; removing it first renders up to now.
void Spu2AddSink(Spu2Sink *sink);
void Spu2RemoveSink(Spu2Sink *sink);
// Renders up to the clock.
void Spu2Flush();
// Output samples rendered since the machine started.
uint64_t Spu2SamplesRendered();

// Sound RAM seen from the host (tests, tools); addresses wrap at 2 MB.
void Spu2WriteRam(uint32_t addr, const void *data, size_t bytes);
void Spu2ReadRam(uint32_t addr, void *data, size_t bytes);

// Where the output goes, from the program's options: a WAV file (written through a temporary
// file renamed into place when the output stops), and/or the host's audio device ("sdl") when
// the program is not headless. False, with the reason, when neither can be had as asked.
bool Spu2StartOutput(const char *wavPath, const char *device, bool headless, std::string &error);
// Ends both; false, with the reason, when the WAV file could not be completed (the previous
// file of that name is then left as it was).
bool Spu2StopOutput(std::string &error);
// The output plays on the host's device (the program should then run in real time).
bool Spu2OutputLive();
