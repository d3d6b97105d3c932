#pragma once
// The configuration of the beat-matching tests and the song fuzz targets: the object system
// and a beatmatcher section whose parser reads the usual parts.

// The parser every song reader here is given: five slots, the usual track names.
#define ORV_BEATMATCH_PARSER                                                                       \
    "(parser\n"                                                                                    \
    "   (num_slots 5) (phrase_slot 7) (player_slot 9) (hopo_threshold 170)\n"                      \
    "   (track_mapping (GUITAR guitar) (RHYTHM rhythm) (BASS bass) (DRUMS drum) (VOCALS vocals))\n" \
    "   (drum_style_instruments (drum))\n"                                                         \
    "   (vocal_style_instruments (vocals)))\n"

// The object system of the fuzz targets.
#define ORV_FUZZ_OBJECTS                                                                           \
    "(system (main_dir 100 4000))\n"                                                               \
    "(objects (Object (types)) (ObjectDir (types)))\n"

// The fuzz targets that poll matchers: pad timings and a watcher with slop, left open for what
// each target adds to the beatmatcher section.
#define ORV_FUZZ_MATCHER_HEAD                                                                      \
    ORV_FUZZ_OBJECTS                                                                               \
    "(joypad (hold_ms 500) (repeat_ms 100))\n"                                                     \
    "(beatmatcher\n"                                                                               \
    "   (watcher (slop 100) (cheat_error 20) (pitch_bend_range 2) (ms_to_full_pitch_bend 500))\n"  \
    ORV_BEATMATCH_PARSER

inline const char *kBeatMatchConfig =
    "(system (main_dir 64 4096))\n"
    "(objects (Object (types)) (ObjectDir (types)))\n"
    "(beatmatcher\n"
    "   (watcher (ignore_durations 0))\n" ORV_BEATMATCH_PARSER ")\n";
