/*
 * Blocks the caller in 20 ms sleeps, pumping audio between checks; only the sleeps count towards
 * the limit, so slow polls make the real wait longer than kAudioWaitMs.
 */
#include "game/play/AudioWait.h"
#include "os/Debug.h"
#include "os/Timer.h"
#include "audio/Synth.h"

bool WaitForAudio(const std::function<bool()> &ready, const std::function<void()> &poll, const char *what) {
    const int kStepMs = 20;
    for (int waited = 0; !ready(); waited += kStepMs) {
        if (waited >= kAudioWaitMs) {
            ORV_FAIL("%s: the song stream was not ready after %d ms", what, kAudioWaitMs);
            return false;
        }
        if (poll) poll();
        if (TheSynth) TheSynth->Poll();
        Timer::Sleep(kStepMs);
    }
    return true;
}
