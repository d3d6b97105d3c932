#pragma once

// The full-screen movie player: plays one MPEG-2 program stream ("videos/..."), its pictures
// straight into the frame buffer at 640 x 32 bits with the renderer's movie synchronisation and
// its PCM sound through core 0's sound-data input, and returns when it has ended or player 0
// skipped it (Start; R2 on a zb_guitar controller, Cross on any other) once `skipDelay` seconds
// have gone. The main loop stands still meanwhile; the display mode and the audio engine's
// settings are put back afterwards. `alloc` and `free` may be null (the heaps then). False
// when the file cannot be opened, which changes nothing.
bool PlayMovie(const char *path, float skipDelay, void *(*alloc)(int size, int alignment), void (*free)(void *));
