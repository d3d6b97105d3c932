#!/usr/bin/env bash
# Sets up, builds both presets and runs the main job: the engine's demos (boot, scripts, scene
# files, pads, archives, the renderer, a song headless), then the game itself, stageplay playing
# the demo song on its highway with autoplay: frames in out/play, sound in out/play.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh --target orv_tools debug final
bin=build/final/bin
"$bin/boottest" --data data --frames 60
mkdir -p out
cd out
"../$bin/dtatool" run ../data/demo/demo.dta --config ../data/demo/objects.dta
"../$bin/scenetool" list demo_room.kr
"../$bin/scenetool" check demo_room.kr
# Pads from an input timeline drive button messages into a script object.
"../$bin/dtatool" run ../data/demo/pad_demo.dta --config ../data/demo/pad_config.dta --input ../data/demo/pads.timeline
# An archive of the configuration, built and listed.
"../$bin/arktool" build ../data/config gen/main
"../$bin/arktool" list gen/main
# Ten frames of the renderer, headless (overlays are a debug-build feature).
"../build/debug/bin/rndtool" draw --frames 10 --show rate --config ../data/config/kt2.dta | tail -n 8
# Three frames through the PS2 renderer on the graphics stand-ins, as PNG files.
"../$bin/rndtool" draw --ps2 --frames 3 --config ../data/config/kt2.dta -video_out frames >/dev/null
ls frames
# The demo song, every gem autoplayed: each player's result, and its mix through the console
# synth and the sound module on the software sound chip, written to out/demo.wav. Headless it
# plays in virtual time; where a display and a sound device exist, in real time and aloud.
"../$bin/songtool" play demo --autoplay -audio_out demo.wav -audio sdl
# The renderer's demo scene (a lit textured box, text, a line, particles) through the PS2
# renderer, as one PNG.
"../$bin/rndtool" draw ../build/final/data/out/rnddemo.kr --frames 60 --png rnddemo.png --data ../build/final/data
# The game: stageplay goes straight to the song screen and plays the demo song on its highway,
# every gem autoplayed, printing each player's result; its frames go to out/play as PNG files and
# its sound to out/play.wav. Where a display exists it also shows in a window and plays aloud, in
# real time.
view=()
if [ -n "${DISPLAY:-}" ]; then view=(-video sdl -audio sdl); fi
rm -rf play
"../$bin/stageplay" -data ../build/final/data -song demo -autoplay -frames 5400 -video_out play \
  -audio_out play.wav "${view[@]}"
