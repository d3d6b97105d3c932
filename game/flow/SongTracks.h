#pragma once

// The song screen's tracks, made by the track panel "track_panel" of the root directory when a
// song loads and cleaned up before another; a missing panel is fatal.
void SongTracksCreate();
void SongTracksCleanUp();
// Makes them when the song loaded without load_song, the screen's own load having made the hub.
void SongTracksEnsure();
