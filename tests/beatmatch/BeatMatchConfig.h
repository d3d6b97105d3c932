#pragma once
// The configuration of the beat-matching tests and the song fuzz targets: the object system
// and a beatmatcher section whose parser reads the usual parts.
inline const char *kBeatMatchConfig = R"(
(system (main_dir 64 4096))
(objects (Object (types)) (ObjectDir (types)))
(beatmatcher
   (watcher (ignore_durations 0))
   (parser
      (num_slots 5) (phrase_slot 7) (player_slot 9) (hopo_threshold 170)
      (track_mapping (GUITAR guitar) (RHYTHM rhythm) (BASS bass) (DRUMS drum) (VOCALS vocals))
      (drum_style_instruments (drum))
      (vocal_style_instruments (vocals))))
)";
