# The demo song's mix through the console synth and the sound module on the software sound
# chip, written to WAV files and checked with sox, as TOOL plays it:
#   songtool    the game: autoplayed (the mix), played from a pad timeline that lets every
#               guitar gem of two spans go by (the missed mix), and autoplayed on a
#               configuration whose guitar channel is silent (the mix without the guitar);
#   streamplay  the stream alone, its three parts as slip channels, the guitar's channel
#               faded out over a span and back, as a run of misses does.
# Either way the mix is as long as the song and heard; over each missed span (away from its
# fade) the missed mix equals the one without the guitar, so the guitar's share is silent there
# and the other parts are as they were; outside the spans it equals the mix, so the misses
# changed nothing else; and the guitar's share is heard everywhere it was not missed.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

# The song ends at 62 s; the stems ring on a little past its last note.
set(song_s 62)
set(longest_s 64)

# Each missed span as "MUTE BACK": the song time (ms) at which the guitar starts to fade out
# and the one at which it is back.
set(spans)

if(TOOL STREQUAL "songtool")
  # The guitar gems of these song times (ms) go by unplayed: no more than the crowd meter
  # takes before it fails the song (eight of the chorus, six of the second chorus).
  set(missed_from 24000 47000)
  set(missed_to 27000 50200)
  # A gem that goes by is missed when it leaves the hit window, half of it after the gem.
  set(slop_ms 100)

  execute_process(COMMAND ${MIDITOOL} gems ${DEMO_MID} --part GUITAR --difficulty 3
                  OUTPUT_VARIABLE gems RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "miditool gems ${DEMO_MID}: exit ${rc}")
  endif()

  # The timeline: each gem's frets held from its strum to the next gem (so every sustain is
  # held to its end) and strummed down on its time; the pad is read from the frames after it
  # is plugged, so a gem at the very start is strummed a moment late, within the window.
  set(fret_buttons r2 circle triangle cross square)
  set(timeline "0ms 0.0 plug guitar\n")
  set(total 0)
  set(missed 0)
  list(LENGTH missed_from num_spans)
  math(EXPR last_span "${num_spans} - 1")
  foreach(i RANGE ${last_span})
    set(span_first_${i} "")
    set(span_next_${i} "")
  endforeach()
  string(REPLACE "\n" ";" lines "${gems}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9]+ (([0-9]+)\\.[0-9]+) [0-9]+ ([0-4]+) ")
      continue()
    endif()
    set(ms ${CMAKE_MATCH_1})
    set(whole ${CMAKE_MATCH_2})
    set(slots ${CMAKE_MATCH_3})
    math(EXPR total "${total} + 1")
    set(skip FALSE)
    foreach(i RANGE ${last_span})
      list(GET missed_from ${i} from)
      list(GET missed_to ${i} to)
      if(NOT whole LESS from AND whole LESS to)
        set(skip TRUE)
        if(span_first_${i} STREQUAL "")
          set(span_first_${i} ${whole})
        endif()
      elseif(NOT whole LESS to AND span_next_${i} STREQUAL "")
        set(span_next_${i} ${whole})
      endif()
    endforeach()
    if(skip)
      math(EXPR missed "${missed} + 1")
      continue()
    endif()
    set(frets "")
    string(LENGTH "${slots}" n)
    math(EXPR n "${n} - 1")
    foreach(k RANGE ${n})
      string(SUBSTRING "${slots}" ${k} 1 slot)
      list(GET fret_buttons ${slot} b)
      string(APPEND frets " ${b}")
    endforeach()
    if(whole LESS 50)
      set(ms 50)
    endif()
    string(APPEND timeline "${ms}ms 0.0 hold${frets} down\n+50ms 0.0 hold${frets}\n")
  endforeach()
  file(WRITE ${OUT}/missed.timeline "${timeline}")
  foreach(i RANGE ${last_span})
    if(span_first_${i} STREQUAL "" OR span_next_${i} STREQUAL "")
      list(GET missed_from ${i} from)
      message(FATAL_ERROR "no guitar gems in or after the span from ${from} ms")
    endif()
    math(EXPR mute "${span_first_${i}} + ${slop_ms}")
    list(APPEND spans "${mute} ${span_next_${i}}")
  endforeach()

  # The game's configuration with the demo's guitar channel at silence.
  file(COPY ${DATA}/config/ DESTINATION ${OUT}/noguitar)
  file(READ ${OUT}/noguitar/songs.dta songs)
  string(REGEX REPLACE "\\(vols \\(0 " "(vols (-96 " quiet "${songs}")
  if(quiet STREQUAL songs)
    message(FATAL_ERROR "no (vols (0 ...)) of the guitar's channel in songs.dta")
  endif()
  file(WRITE ${OUT}/noguitar/songs.dta "${quiet}")

  function(play wav expected)
    execute_process(COMMAND ${SONGTOOL} play demo ${ARGN} -audio_out ${wav} WORKING_DIRECTORY ${OUT}
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0 OR NOT out MATCHES "^${expected}\nresult won\n$")
      message(FATAL_ERROR "songtool play demo ${ARGN} ended with ${code}, not ${expected} and won:\n${out}\n${err}")
    endif()
  endfunction()
  set(perfect "player 0 score [0-9]+ streak ${total} hit ${total} missed 0 deployed 0")
  play(mix.wav "${perfect}" --autoplay)
  math(EXPR hit "${total} - ${missed}")
  play(missed.wav "player 0 score [0-9]+ streak [0-9]+ hit ${hit} missed ${missed} deployed 0"
       --input missed.timeline)
  play(noguitar.wav "${perfect}" --autoplay --config noguitar/kt2.dta)
elseif(TOOL STREQUAL "streamplay")
  function(play wav)
    execute_process(COMMAND ${STREAMPLAY} -data ${DATA} ${STREAM} --slip 0 --slip 1 --slip 2 ${ARGN}
                            -audio_out ${OUT}/${wav}
                    WORKING_DIRECTORY ${OUT} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0 OR NOT out MATCHES "played [0-9]+ of [0-9]+ ms, 3 channels")
      message(FATAL_ERROR "streamplay ${ARGN} ended with ${code}: ${out}\n${err}")
    endif()
  endfunction()
  list(APPEND spans "20000 30000")
  play(mix.wav)
  play(missed.wav --mute 0 20000 30000)
  play(noguitar.wav --mute 0 0 1000000)
else()
  message(FATAL_ERROR "TOOL is songtool or streamplay, not '${TOOL}'")
endif()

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

# Seconds as sox prints them ("62.290") in whole ms.
function(seconds_to_ms var text)
  if(NOT text MATCHES "^([0-9]+)\\.?([0-9]?)([0-9]?)([0-9]?)")
    message(FATAL_ERROR "not a length in seconds: '${text}'")
  endif()
  set(ms "${CMAKE_MATCH_1}")
  foreach(d 2 3 4)
    if(CMAKE_MATCH_${d} STREQUAL "")
      string(APPEND ms 0)
    else()
      string(APPEND ms ${CMAKE_MATCH_${d}})
    endif()
  endforeach()
  math(EXPR ms "${ms}")
  set(${var} ${ms} PARENT_SCOPE)
endfunction()

# "trim START LENGTH" (seconds) of the mix from song time FROM_MS to TO_MS.
function(window var from_ms to_ms)
  math(EXPR length "${to_ms} - ${from_ms}")
  math(EXPR from_ms "${from_ms} + ${lead}")
  if(length LESS 500)
    message(FATAL_ERROR "a window from ${from_ms} ms to ${to_ms} ms is too short to tell")
  endif()
  math(EXPR s "${from_ms} / 1000")
  math(EXPR f "${from_ms} % 1000")
  math(EXPR ls "${length} / 1000")
  math(EXPR lf "${length} % 1000")
  string(REGEX REPLACE "^(.)$" "00\\1" f "${f}")
  string(REGEX REPLACE "^(..)$" "0\\1" f "${f}")
  string(REGEX REPLACE "^(.)$" "00\\1" lf "${lf}")
  string(REGEX REPLACE "^(..)$" "0\\1" lf "${lf}")
  set(${var} trim ${s}.${f} ${ls}.${lf} PARENT_SCOPE)
endfunction()

# The output runs from the start; the song comes in once it has loaded: the lead-in of silence
# is left out of the song's length and added to its times.
stats(mix INPUTS ${OUT}/mix.wav)
stats(song INPUTS ${OUT}/mix.wav EFFECTS silence 1 1 -70d)
if(song_length LESS ${song_s} OR song_length GREATER ${longest_s})
  message(FATAL_ERROR "the song's mix lasts ${song_length} s, the song ${song_s} s")
endif()
expect_heard("the mix" "${song_rms}" -40)
seconds_to_ms(mix_ms ${mix_length})
seconds_to_ms(song_ms ${song_length})
math(EXPR lead "${mix_ms} - ${song_ms}")
if(lead GREATER 2000)
  message(FATAL_ERROR "the song comes in ${lead} ms into its mix")
endif()
# The missed mix less the mix without the guitar: the guitar's share; less the mix: what the
# misses changed. Fades take 50 ms; the windows keep clear of them.
set(share -m -v 1 ${OUT}/missed.wav -v -1 ${OUT}/noguitar.wav)
set(change -m -v 1 ${OUT}/missed.wav -v -1 ${OUT}/mix.wav)
set(margin 200)
math(EXPR end_ms "${song_s} * 1000")

# The guitar played from FROM_MS to TO_MS: its share heard, and the mix as it was.
function(expect_played from to)
  window(w ${from} ${to})
  stats(played INPUTS ${share} EFFECTS ${w})
  expect_heard("the guitar's share from ${from} to ${to} ms" "${played_rms}" -50)
  stats(same INPUTS ${change} EFFECTS ${w})
  expect_silent("the missed mix less the mix from ${from} to ${to} ms" "${same_rms}")
endfunction()

# The first gem is hit a moment into the song.
set(played_from ${margin})
foreach(span IN LISTS spans)
  string(REPLACE " " ";" span "${span}")
  list(GET span 0 mute)
  list(GET span 1 back)
  expect_played(${played_from} ${mute})
  math(EXPR a "${mute} + ${margin}")
  math(EXPR b "${back} - ${margin} / 2")
  window(inside ${a} ${b})
  stats(inside INPUTS ${share} EFFECTS ${inside})
  expect_silent("the guitar's share from ${a} to ${b} ms, missed" "${inside_rms}")
  stats(taken INPUTS ${change} EFFECTS ${inside})
  expect_heard("the guitar taken out from ${a} to ${b} ms" "${taken_rms}" -50)
  message(STATUS "missed from ${mute} to ${back} ms: the guitar's share ${inside_rms} dB, taken out ${taken_rms} dB")
  math(EXPR played_from "${back} + ${margin}")
endforeach()
expect_played(${played_from} ${end_ms})
message(STATUS "the song ${song_length} s at ${song_rms} dB, from ${lead} ms into the mix")
