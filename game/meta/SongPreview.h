#pragma once
#include "utl/Symbol.h"

class Stream;

// The song list's preview of the highlighted song, kept running by the root panel while the
// front end is loaded: an excerpt faded in, played to its end, faded out and, with
// `loop_forever`, started again; a new song cross-fades through a fade-out. The front-end
// scripts drive it with `song_preview`.
void SongPreviewInit();
void SongPreviewPoll();
void SongPreviewTerminate();
// An empty song stops the preview (after a fade-out when one is playing). Start and end of 0
// take the song's `preview` entry, or its first 15 s.
void SongPreviewStart(Symbol song, float startMs, float endMs);

// What the preview is doing, for its tests and tools.
enum SongPreviewState {
    kPreviewIdle = 0,
    kPreviewPreparing = 1,
    kPreviewFadingIn = 2,
    kPreviewPlaying = 3,
    kPreviewFadingOut = 4
};
int SongPreviewGetState();
float SongPreviewLastVolume();
Symbol SongPreviewSong();
Stream *SongPreviewStream();
