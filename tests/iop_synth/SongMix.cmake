# Plays the demo song's stream through the console synth and the sound module into WAV files,
# its three parts as slip channels (as the song player plays them), and checks them with sox:
# the mix is as long as the song and not silent; with the guitar (channel 0) muted from 20 s to
# 30 s, as a run of misses mutes it, the mix differs from one without the guitar at all by
# nothing over that span (the guitar's share is silent there) and by the guitar elsewhere.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(play wav)
  execute_process(COMMAND ${STREAMPLAY} -data ${DATA} ${STREAM} --slip 0 --slip 1 --slip 2 ${ARGN}
                          -audio_out ${OUT}/${wav}
                  WORKING_DIRECTORY ${OUT} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "played [0-9]+ of [0-9]+ ms, 3 channels")
    message(FATAL_ERROR "streamplay ${ARGN} ended with ${code}: ${out}\n${err}")
  endif()
endfunction()

# The "RMS lev dB" and the length of the left side of what sox makes of INPUTS with EFFECTS.
function(stats var)
  cmake_parse_arguments(ARG "" "" "INPUTS;EFFECTS" ${ARGN})
  execute_process(COMMAND ${SOX} ${ARG_INPUTS} -n remix 1 ${ARG_EFFECTS} stats
                  RESULT_VARIABLE code ERROR_VARIABLE text OUTPUT_QUIET)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "sox ${ARGN}: ${text}")
  endif()
  string(REGEX MATCH "RMS lev dB +([-0-9.inf]+)" m "${text}")
  set(${var}_rms "${CMAKE_MATCH_1}" PARENT_SCOPE)
  string(REGEX MATCH "Length s +([0-9.]+)" m "${text}")
  set(${var}_length "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(expect_silent name rms)
  if(NOT rms STREQUAL "-inf" AND rms GREATER -90)
    message(FATAL_ERROR "${name}: ${rms} dB RMS, not silent")
  endif()
endfunction()

function(expect_heard name rms most)
  if(rms STREQUAL "-inf" OR rms LESS ${most})
    message(FATAL_ERROR "${name}: ${rms} dB RMS, below ${most} dB")
  endif()
endfunction()

play(mix.wav)
play(missed.wav --mute 0 20000 30000)
play(noguitar.wav --mute 0 0 1000000)

stats(mix INPUTS ${OUT}/mix.wav)
if(mix_length LESS 62)
  message(FATAL_ERROR "the mix lasts ${mix_length} s, the song 62 s")
endif()
expect_heard("the mix" "${mix_rms}" -40)

# The missed mix less the mix without the guitar: the guitar's share.
set(share -m -v 1 ${OUT}/missed.wav -v -1 ${OUT}/noguitar.wav)
stats(inside INPUTS ${share} EFFECTS trim 20.3 9.5)
expect_silent("the guitar's share while it is muted" "${inside_rms}")
stats(before INPUTS ${share} EFFECTS trim 5 14)
expect_heard("the guitar's share before the misses" "${before_rms}" -50)
stats(after INPUTS ${share} EFFECTS trim 31 20)
expect_heard("the guitar's share after the misses" "${after_rms}" -50)
# The misses took nothing from the other parts.
stats(rest INPUTS -m -v 1 ${OUT}/missed.wav -v -1 ${OUT}/mix.wav EFFECTS trim 20.3 9.5)
expect_heard("the guitar taken out while muted" "${rest_rms}" -50)
stats(same INPUTS -m -v 1 ${OUT}/missed.wav -v -1 ${OUT}/mix.wav EFFECTS trim 0 19.9)
expect_silent("the missed mix before the misses" "${same_rms}")
message(STATUS "mix ${mix_length} s at ${mix_rms} dB; guitar ${before_rms} dB, muted ${inside_rms} dB")
