# songtool play from the command line: the data's demo song and a bare chart autoplayed to
# their perfect scores, a pad timeline with two notes left out, the progress line on a
# terminal only, and bad input refused with a clear message.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

# Runs songtool with the arguments; `code` is the exit status it must give. Sets out and err.
function(play code)
  execute_process(COMMAND ${SONGTOOL} play ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e
                  WORKING_DIRECTORY ${OUT})
  if(NOT rc STREQUAL "${code}")
    message(FATAL_ERROR "songtool play ${ARGN}: exit ${rc}, not ${code}\n${o}${e}")
  endif()
  set(out "${o}" PARENT_SCOPE)
  set(err "${e}" PARENT_SCOPE)
endfunction()

function(expect_out text)
  if(NOT out STREQUAL "${text}")
    message(FATAL_ERROR "songtool printed:\n${out}\nnot:\n${text}")
  endif()
endfunction()

function(expect_err text)
  string(FIND "${err}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no '${text}' in songtool's errors:\n${err}")
  endif()
endfunction()

# The demo song: every gem of its expert guitar part (as miditool lists them) hit in one
# streak, and the same score when its chart is played bare.
execute_process(COMMAND ${MIDITOOL} gems ${DEMO_MID} --part GUITAR --difficulty 3 OUTPUT_VARIABLE gems
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "miditool gems ${DEMO_MID}: exit ${rc}")
endif()
string(REGEX MATCHALL "\n" lines "${gems}")
list(LENGTH lines n)
play(0 demo --autoplay)
if(NOT out MATCHES "^player 0 score ([0-9]+) streak ${n} hit ${n} missed 0 deployed 0\nresult won\n$")
  message(FATAL_ERROR "the demo's ${n} gems not all hit:\n${out}")
endif()
set(demo "${out}")
play(0 ${DEMO_MID} --autoplay)
expect_out("${demo}")
if(err MATCHES "songtool: [0-9]+:[0-9][0-9] /")
  message(FATAL_ERROR "a progress line with no terminal:\n${err}")
endif()

# The test chart: twelve short notes, x2 from the tenth in a streak, 50 points a note.
execute_process(COMMAND ${MIDIBUILD} ${SRC}/chart.dta ${OUT}/CHART.mid RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "midibuild ${SRC}/chart.dta: exit ${rc}")
endif()
play(0 CHART.mid --autoplay)
expect_out("player 0 score 750 streak 12 hit 12 missed 0 deployed 0\nresult won\n")
# Two players, each on the whole part.
play(0 CHART.mid --autoplay --players 2 --difficulty expert)
expect_out("player 0 score 750 streak 12 hit 12 missed 0 deployed 0\nplayer 1 score 750 streak 12 hit 12 missed 0 deployed 0\nresult won\n")
# Co-op and face-off, each player on a difficulty of his own: the easy chart keeps the notes on
# beats 0 and 2, and the two players' points are normalised against each other.
play(0 CHART.mid --autoplay --mode coop --difficulty expert,easy)
expect_out("player 0 score 562 streak 12 hit 12 missed 0 deployed 0\nplayer 1 score 450 streak 6 hit 6 missed 0 deployed 0\nresult won\n")
play(0 CHART.mid --autoplay --mode faceoff --players 2 --difficulty hard,0)
expect_out("player 0 score 562 streak 12 hit 12 missed 0 deployed 0\nplayer 1 score 450 streak 6 hit 6 missed 0 deployed 0\nresult won\n")
play(0 CHART.mid --autoplay --mode quickplay --difficulty easy)
expect_out("player 0 score 300 streak 6 hit 6 missed 0 deployed 0\nresult won\n")
# Notes four and five left out: streaks of 3 and 7, never to x2.
play(0 CHART.mid --input ${SRC}/misses.timeline)
expect_out("player 0 score 500 streak 7 hit 10 missed 2 deployed 0\nresult won\n")
# The same two notes left out by a timeline songtool writes, and every note without --miss.
function(timeline code)
  execute_process(COMMAND ${SONGTOOL} timeline ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e
                  WORKING_DIRECTORY ${OUT})
  if(NOT rc STREQUAL "${code}")
    message(FATAL_ERROR "songtool timeline ${ARGN}: exit ${rc}, not ${code}\n${o}${e}")
  endif()
  set(err "${e}" PARENT_SCOPE)
endfunction()
timeline(0 CHART.mid --miss 3500 4001 made_misses.timeline)
play(0 CHART.mid --input made_misses.timeline)
expect_out("player 0 score 500 streak 7 hit 10 missed 2 deployed 0\nresult won\n")
timeline(0 CHART.mid made_all.timeline)
play(0 CHART.mid --input made_all.timeline)
expect_out("player 0 score 750 streak 12 hit 12 missed 0 deployed 0\nresult won\n")
# A span that ends where a note starts keeps that note.
timeline(0 CHART.mid --miss 3500 4000 made_one.timeline)
play(0 CHART.mid --input made_one.timeline)
expect_out("player 0 score 550 streak 8 hit 11 missed 1 deployed 0\nresult won\n")
# A file that cannot be written, a span backwards and a timeline without its file are refused.
timeline(1 CHART.mid no/such/folder/x.timeline)
expect_err("can't write")
timeline(2 CHART.mid --miss 4000 3000 x.timeline)
timeline(2 CHART.mid)
if(EXISTS ${OUT}/x.timeline)
  message(FATAL_ERROR "a refused timeline was written")
endif()

# Nobody playing: every note goes by, and the crowd ends the song early.
play(3 CHART.mid)
if(NOT out MATCHES "^player 0 score 0 streak 0 hit 0 missed [1-9][0-9]* deployed 0\nresult lost\n$")
  message(FATAL_ERROR "an unplayed chart:\n${out}")
endif()

# On a terminal (a pseudo-terminal through script, where there is one) the progress line runs.
find_program(SCRIPT script)
if(SCRIPT)
  execute_process(COMMAND ${SCRIPT} -qec "${SONGTOOL} play CHART.mid --autoplay" /dev/null WORKING_DIRECTORY ${OUT}
                  OUTPUT_VARIABLE tty RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT tty MATCHES "songtool: 0:10 / 0:10")
    message(FATAL_ERROR "no progress line on a terminal (exit ${rc}):\n${tty}")
  endif()
endif()

# Bad input: a clear message and exit 1; a bad command line: the usage and exit 2.
file(WRITE ${OUT}/bad.mid "MThd not really")
file(WRITE ${OUT}/bad.timeline "0ms 0.0 plug guitar\nsoon 0.0 press cross\n")
play(1 nosuchsong --autoplay)
expect_err("no song nosuchsong in the song list, and no such file")
play(1 bad.mid --autoplay)
expect_err("(bad.mid, track 0)")
play(1 CHART.mid --input bad.timeline)
expect_err("line 2")
play(1 CHART.mid --part bass --autoplay)
expect_err("the song has no part bass to play (it has: guitar)")
# A part is named in any case.
play(0 CHART.mid --part Guitar --autoplay --difficulty Expert)
expect_out("player 0 score 750 streak 12 hit 12 missed 0 deployed 0\nresult won\n")
play(2 CHART.mid --autoplay --input ${SRC}/misses.timeline)
play(2 CHART.mid --difficulty 4)
play(2 CHART.mid --players 3)
expect_err("usage: songtool play SONG")
# Nobody on stage is no game.
play(2 CHART.mid --players 0 --autoplay)
expect_err("--players 0: not a whole number from 1 to 2")
play(2 CHART.mid --mode solo)
play(2 CHART.mid --mode coop --players 1)
play(2 CHART.mid --difficulty expert,easy)
play(2 CHART.mid --players 2 --difficulty expert,easy,hard)
play(2 CHART.mid --difficulty expert,)
