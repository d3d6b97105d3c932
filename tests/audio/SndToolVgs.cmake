# Runs sndtool vgs on WAVs of the demo bank and checks the stream file it writes.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

include(${CMAKE_CURRENT_LIST_DIR}/SndToolRun.cmake)

# Two mono parts: two channels at 22,050 Hz, the third rate 0.
run(0 vgs ${OUT}/song.vgs ${WAVS}/chime.wav ${WAVS}/hum.wav)
file(READ ${OUT}/song.vgs header LIMIT 32 HEX)
string(SUBSTRING "${header}" 0 16 magic)
string(SUBSTRING "${header}" 16 8 rate0)
string(SUBSTRING "${header}" 32 8 rate1)
string(SUBSTRING "${header}" 48 8 rate2)
if(NOT magic STREQUAL "5667532102000000" OR NOT rate0 STREQUAL "22560000" OR NOT rate1 STREQUAL "22560000"
   OR NOT rate2 STREQUAL "00000000")
  message(FATAL_ERROR "not a two-channel VGS header: ${header}")
endif()

# sndtool info reads it back: each channel's rate, length and blocks, as the header holds them.
file(READ ${OUT}/song.vgs header LIMIT 32 HEX)
run(0 info ${OUT}/song.vgs)
expect("vgs: ${OUT}/song.vgs\nversion: 2\nchannels: 2\n")
foreach(c 0 1)
  math(EXPR at "24 + 16 * ${c}")
  string(SUBSTRING "${header}" ${at} 8 le)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" be "${le}")
  math(EXPR blocks "0x${be}")
  math(EXPR ms "${blocks} * 28 * 1000 / 22050")
  expect("channel ${c}: rate 22050, seconds ")
  expect(", blocks ${blocks}\n")
endforeach()

# Bad input leaves the file that was there alone.
file(SIZE ${OUT}/song.vgs before)
run(1 vgs ${OUT}/song.vgs ${OUT}/song.vgs)
expect_unchanged(${OUT}/song.vgs ${before})
set(out "${err}")
expect("song.vgs: ")
run(1 vgs ${OUT}/x.vgs ${OUT}/missing.wav)
run(2 vgs ${OUT}/x.vgs)
