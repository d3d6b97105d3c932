# Runs sndtool encode, decode and info on a WAV of the demo bank and checks what they say.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

include(${CMAKE_CURRENT_LIST_DIR}/SndToolRun.cmake)

run(0 info ${WAV})
expect("channels: 1")
expect("rate: 22050")
expect("frames: 15435")

run(0 encode ${WAV} ${OUT}/chime.vag)
run(0 info ${OUT}/chime.vag)
expect("rate: 22050")
# 15435 frames take 552 blocks; the last one ends the sound.
expect("frames: 15456")
expect("blocks: 552")
expect("end: block 551")

run(0 decode ${OUT}/chime.vag ${OUT}/chime.wav)
run(0 info ${OUT}/chime.wav)
expect("format: 1")
expect("rate: 22050")
expect("frames: 15456")
if(EXISTS ${OUT}/chime.wav.tmp)
  message(FATAL_ERROR "the temporary file was left behind")
endif()

# A second encode over an existing file replaces it whole; bad input leaves it alone.
file(SIZE ${OUT}/chime.vag before)
run(1 encode ${OUT}/chime.vag ${OUT}/chime.vag)
expect_unchanged(${OUT}/chime.vag ${before})
run(1 decode ${WAV} ${OUT}/x.wav)
run(1 info ${OUT}/missing.wav)
run(2 encode ${WAV})
run(2 convert ${WAV} ${OUT}/x.vag)
