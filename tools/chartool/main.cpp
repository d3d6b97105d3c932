// The characters' content tool.
//   chartool build SCRIPT [-c CONFIG]
// is rndtool build with the character library started, so that a script makes characters and
// their parts by class name and saves their scene files; it adds char_skeleton and mesh_tube
// (CharBuildCommands.h). Status 1 when the script cannot be read or anything it ran failed.
//   chartool run FILE [--frames N] [--bpm B] [--cam NAME] [--bones B1,...] [--log lod] [--shadow]
//                [--rnd null|ps2] [--video_out DIR] [--seed N] [-msg FRAME OBJ MESSAGE]... [-print_poses] [-c CONFIG]
// loads the character of FILE and enters it; each frame (N, default 1) the one frame function,
// on a steady beat clock of B beats a minute (default 120) in virtual time, polls it and draws
// it through camera NAME (default the file's first camera). Each frame prints, for each bone
// listed, "F BEAT bone NAME X Y Z SX SY": the frame, the beat, the bone's world position and
// its pixel through the camera (-1 -1 behind it); --log lod adds "F BEAT lod LEVEL SIZE".
// --shadow casts the character's planar shadow from a light straight above onto the floor
// z = 0, and prints "F BEAT shadow NAME SX SY" for the floor point under each bone listed. On
// the null renderer (the default) the renderer's log of every call goes to standard output; on
// the console renderer (--rnd ps2) --video_out DIR writes each picture shown as a PNG, the last
// frame drawn again until the display shows it. The one random generator is seeded with N
// (default 0), so runs repeat. A file that does not load ends it with status 1 after the
// loader's message. --clips FILE --clip NAME poses the character each frame from clip NAME of
// FILE: a pose of the clip's channels bound to the character's bones (the root's facing
// channels left to the servo) is scaled to 0, takes the clip at the frame the clock gives
// (beats, or seconds times its rate when the clip plays in seconds, within its range) and is
// written into the bones. -msg FRAME OBJ MESSAGE sends the script message MESSAGE, one array
// of text with its name first, to the character's object OBJ at the start of frame FRAME (an
// object or message not found ends it with status 1 before the first frame); -print_poses
// prints "F pose SERVO NAME WEIGHT" for each pose of a lip-sync servo with a weight above 0: the
// kit's active poses once the servo plays a song, else its expressions' fades. The song of
// --song NAME is also the one the lip-sync servos play: $lipsync_song while the scene loads (the servo's type
// answers change_song with it), its animation songs/NAME/NAME.voc found in the working folder,
// else the data folder, else the build's. A -print item may be a lip-sync servo's channel, or
// seconds: the clock the character moves on.
// --play PATTERN[:FLAGS] has main.drv play PATTERN (flags default 4)
// at frame 0; --walk WP,... --stage FILE teleports the character to the first waypoint of FILE
// and walks it along the rest (mode 3, flags 0); --idle PATTERN plays PATTERN once with flags 4
// when the walk is stopping and the driver starves. Drivers the file leaves without clips play
// the set of --clips FILE. --log drv prints "F BEAT drv NAME CLIP FRAME BLEND W" for each entry
// of each driver, newest first; --log walk "F BEAT walk STATE SEGMENT X Y ANGLE" (degrees).
// --song NAME plays the song headless with autoplay, as songtool play does, instead of the
// steady clock (to its end unless --frames is given; -audio_out F.wav writes its mix): the
// character moves and draws on the hub's clocks. --midi PARSER makes midi.drv a sink of the
// song's parser PARSER; whatever is asked, the character's MIDI IK spots hear ik_spot_parser, and
// with none of --midi, --play, --walk or --clip its MIDI drivers hear char_anim_parser.
// -outfit CATEGORY OUTFIT selects the outfit in the character's outfit loader and loads it before
// the character enters (a category or outfit it lacks ends it with status 1).
// The same run in single-dash form:
//   chartool run SCENE [-data DIR] [-frames N] [-fps F] [-bpm B] [-play CLIP]
//                [-move OBJ X0 Y0 Z0 X1 Y1 Z1 SECONDS]... [-set OBJ PROP VALUE]... [-print ITEM]...
//                [-video_out DIR] [-rnd null]
// SCENE is found as given, else in the data folder DIR, else in the build's data folder. Each
// frame the clocks advance 1/F seconds (F 60) and B/60/F beats; each -move puts OBJ on the line
// from X0 Y0 Z0 to X1 Y1 Z1 at the frame's time over SECONDS, then holds it; -set sends
// (set PROP VALUE) to OBJ before the character enters. For each -print ITEM every frame prints
// "F ITEM V..." (%.4f): a servo channel's value (.pos x y z, .quat x y z w, an angle one value),
// OBJ.world the world position, OBJ.ydir the world y axis; with any, the renderer's log and the
// debug text go to standard error. -video_out draws on the console renderer unless -rnd null.
// An item, object or property not found ends it with status 1 before the first frame.
//   chartool clip FILE CLIP [--frames A:B:STEP] [--channel NAME]... [-c CONFIG]
// prints clip CLIP of FILE from frame A to B in steps of STEP (default its range in steps of
// 1): "FRAME CHANNEL V..." for each channel named (default all), the decoded and interpolated
// value, then "FRAME facing_delta DX DY DZ DR", the root motion the clip adds over the last
// STEP frames.
//   chartool predict CLIPSET CLIP FROM TO [--step S] [-c CONFIG]
// prints "FRAME X Y Z ANGLE" (ANGLE in radians) from FROM to TO in steps of S (default 1): where
// the clip's root motion takes a character started at 0, 0.
//   chartool footsteps CLIPSET CLIP [-c CONFIG]
// prints "FRAME BONE X Y Z" for each whole frame of the clip: the world place of bone_R-toe on
// even frames and bone_L-toe on odd ones, posed from the clip's set.
//   chartool waypoints FILE [--find MASK] [--nearest X Y Z MASK] [--path NAME TOMASK STOPMASK]
//                      [--longest FROM TO] [--delta NAME X Y Z ANGLE] [--seed N] [-c CONFIG]
// loads the waypoints of FILE and prints a line for each query, in the order given (each may be
// given again: a path's destination goes last, so the same path query again prefers another):
// the waypoint found or "null"; the path's waypoints after NAME, or "null"; the longest walk as
// %.3f; the shape delta "DX DY DZ DANGLE" as %.3f (angles in radians). The seed (default 0)
// draws the list's order as the waypoints load.
//   chartool distmap CLIPSET A B [-raw | -nodes] [-c CONFIG]
// (debug configuration only) prints the pose distance map of clips A and B of CLIPSET, "map W H
// largest L", then "node FA FB ERROR" for each transition point it picks: with -raw (the
// default) the best cell of the whole map; with -nodes those that the set's type's criteria
// choose, then "transition A B LEAVE ENTER" for each written into A.
//   chartool test SCENE -clip1 A [-clip2 B] [-driver D] [-transition N | -cycle] [-bpm B] [-metronome]
//                [-dist_map raw|nodes] [-frames N] [-video_out DIR] [-audio_out F.wav] [-c CONFIG]
// (debug configuration only) sets the character's bench through its "CharacterTesting"
// properties (driver D, default main.drv) and runs N frames (default 1) of 1/60 s in the load
// manager's edit mode, printing "F clip CLIP FRAME WEIGHT" for each entry of the driver, newest
// first, and "F click" for each metronome click; -video_out draws on the console renderer,
// the driver display over the scene; -audio_out writes what the sound chip plays (the
// metronome's click) as a WAV file.
//   chartool verify VENUE -char FILE [-waypoint W] [-clip C] [-test_clips | -test_waypoints | -test_chars] [-c CONFIG]
// (debug configuration only) loads VENUE, gives its VenueVerify the character file FILE (and
// the waypoint and clip), sweeps once (collide) or as asked, and prints each report as
// list_report gives it, "N CLIP WAYPOINT CHARACTER", then "hit N X Y Z".
#include "band/BandCharacter.h"
#include "BenchTool.h"
#include "CharBuildCommands.h"
#include "CharRun.h"
#include "ClipTool.h"
#include "OutfitTool.h"
#include "rndtool/SceneBuild.h"
#include "audio/Sfx.h"
#include "audio/SynthSample.h"
#include "audio/WavCache.h"
#include "char/CharInit.h"
#include "obj/LoadMgr.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolHeadless.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "chartool build SCRIPT [-c CONFIG]\n"
                      "chartool run FILE [--frames N] [--bpm B] [--cam NAME] [--bones B1,...] [--log lod] [--shadow]\n"
                      "   [--rnd null|ps2] [--video_out DIR] [--seed N] [--clips FILE [--clip NAME]] [--play PATTERN[:FLAGS]]\n"
                      "   [--walk WP,... --stage FILE] [--idle PATTERN] [--log drv|walk] [-msg FRAME OBJ MESSAGE]...\n"
                      "   [-print_poses] [--song NAME [--midi PARSER]... [-audio_out F.wav]] [-outfit CATEGORY OUTFIT]...\n"
                      "   [-c CONFIG]\n"
                      "chartool run SCENE [-data DIR] [-frames N] [-fps F] [-bpm B] [-play CLIP]\n"
                      "   [-move OBJ X0 Y0 Z0 X1 Y1 Z1 SECONDS]... [-set OBJ PROP VALUE]... [-print ITEM]...\n"
                      "   [-video_out DIR] [-rnd null]\n"
                      "chartool clip FILE CLIP [--frames A:B:STEP] [--channel NAME]... [-c CONFIG]\n"
                      "chartool predict CLIPSET CLIP FROM TO [--step S] [-c CONFIG]\n"
                      "chartool footsteps CLIPSET CLIP [-c CONFIG]\n"
                      "chartool waypoints FILE [--find MASK] [--nearest X Y Z MASK] [--path NAME TOMASK STOPMASK]\n"
                      "   [--longest FROM TO] [--delta NAME X Y Z ANGLE] [--seed N] [-c CONFIG]\n"
                      "chartool outfits SCENE [-outfit CATEGORY OUTFIT]... [-c CONFIG]\n"
                      "chartool distmap CLIPSET A B [-raw | -nodes] [-c CONFIG]\n"
                      "chartool test SCENE -clip1 A [-clip2 B] [-driver D] [-transition N | -cycle] [-bpm B]\n"
                      "   [-metronome] [-dist_map raw|nodes] [-frames N] [-video_out DIR] [-audio_out F.wav] [-c CONFIG]\n"
                      "chartool verify VENUE -char FILE [-waypoint W] [-clip C] [-test_clips | -test_waypoints | -test_chars]\n"
                      "   [-c CONFIG]\n";

} // namespace

int main(int argc, char **argv) {
    const char *config = nullptr;
    std::vector<const char *> words;
    CharRunOptions run;
    run.machineArgs.push_back(argv[0]);
    bool runOptions = false, clipOptions = false;
    ClipToolOptions clip;
    const char *frames = nullptr;
    static char kVideoOut[] = "-video_out";
    ToolArgs args("chartool", kUsage);
    args.Words(words, "COMMAND SCRIPT|FILE [CLIP [FROM TO]]", 2, 5);
    args.Text("--config|-c", config);
    // A count for run, A:B:STEP for clip.
    args.Text("--frames|-frames", frames);
    const char *step = nullptr;
    args.Text("--step", step);
    args.Custom("--channel", 1, [&](char **v, std::string &) {
        clip.channels.push_back(v[0]);
        return clipOptions = true;
    });
    args.Custom("--clips", 1, [&](char **v, std::string &) {
        run.clips = v[0];
        return runOptions = true;
    });
    args.Custom("--clip", 1, [&](char **v, std::string &) {
        run.clip = v[0];
        return runOptions = true;
    });
    args.Custom("-msg|--msg", 3, [&](char **v, std::string &why) {
        char *end = nullptr;
        long f = strtol(v[0], &end, 10);
        if (end == v[0] || *end || f < 0 || f > 1000000) {
            why = "FRAME not a frame from 0 to 1000000";
            return false;
        }
        run.msgs.push_back({(int)f, v[1], v[2]});
        return runOptions = true;
    });
    args.Custom("-song|--song", 1, [&](char **v, std::string &why) {
        if (!*v[0] || strchr(v[0], '/')) {
            why = "not a song's name";
            return false;
        }
        run.song = v[0];
        return runOptions = true;
    });
    args.Custom("-print_poses|--print_poses", 0, [&](char **, std::string &) { return run.printPoses = runOptions = true; });
    args.Int("--seed", -2147483647L, 2147483647L, run.seed);
    WaypointToolOptions wp;
    const struct {
        const char *name;
        int count;
        WaypointQuery::Kind kind;
    } queries[] = {{"--find", 1, WaypointQuery::kFind},
                   {"--nearest", 4, WaypointQuery::kNearest},
                   {"--path", 3, WaypointQuery::kPath},
                   {"--longest", 2, WaypointQuery::kLongest},
                   {"--delta", 5, WaypointQuery::kDelta}};
    for (const auto &q : queries) {
        WaypointQuery::Kind kind = q.kind;
        args.Custom(q.name, q.count, [&wp, kind](char **v, std::string &why) {
            WaypointQuery query;
            if (!WaypointQueryParse(kind, v, query, why)) return false;
            wp.queries.push_back(query);
            return true;
        });
    }
    args.Custom("--bpm|-bpm", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        run.bpm = strtof(v[0], &end);
        if (!end || end == v[0] || *end || !(run.bpm > 0) || run.bpm > 1000) {
            why = "not a number above 0 and at most 1000";
            return false;
        }
        return runOptions = true;
    });
    args.Custom("--cam", 1, [&](char **v, std::string &) {
        run.cam = v[0];
        return runOptions = true;
    });
    args.Custom("--bones", 1, [&](char **v, std::string &why) {
        std::string list = v[0];
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma == start) {
                why = "an empty bone name";
                return false;
            }
            run.bones.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
        return runOptions = true;
    });
    args.Custom("--log", 1, [&](char **v, std::string &why) {
        if (!strcmp(v[0], "lod")) {
            run.logLod = true;
        } else if (!strcmp(v[0], "drv")) {
            run.logDrv = true;
        } else if (!strcmp(v[0], "walk")) {
            run.logWalk = true;
        } else {
            why = "unknown (lod, drv or walk)";
            return false;
        }
        return runOptions = true;
    });
    args.Custom("--play|-play", 1, [&](char **v, std::string &why) {
        std::string p = v[0];
        size_t colon = p.find(':');
        if (colon != std::string::npos) {
            char *end = nullptr;
            const char *f = v[0] + colon + 1;
            long flags = strtol(f, &end, 0);
            if (end == f || *end || flags < 0 || flags > 0x1ffff) {
                why = "PATTERN[:FLAGS], FLAGS a number";
                return false;
            }
            run.playFlags = (int)flags;
            p.resize(colon);
        }
        if (p.empty()) {
            why = "an empty pattern";
            return false;
        }
        run.play = p;
        return runOptions = true;
    });
    args.Custom("--walk", 1, [&](char **v, std::string &why) {
        std::string list = v[0];
        size_t start = 0;
        run.walk.clear();
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma == start) {
                why = "an empty waypoint name";
                return false;
            }
            run.walk.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
        return runOptions = true;
    });
    args.Custom("--stage", 1, [&](char **v, std::string &) {
        run.stage = v[0];
        return runOptions = true;
    });
    args.Custom("--idle", 1, [&](char **v, std::string &why) {
        if (!*v[0]) {
            why = "an empty pattern";
            return false;
        }
        run.idle = v[0];
        return runOptions = true;
    });
    args.Custom("--shadow", 0, [&](char **, std::string &) {
        run.shadow = true;
        return runOptions = true;
    });
    bool rndGiven = false;
    args.Custom("--rnd|-rnd", 1, [&](char **v, std::string &why) {
        rndGiven = true;
        if (strcmp(v[0], "null") && strcmp(v[0], "ps2")) {
            why = "unknown (null or ps2)";
            return false;
        }
        run.ps2 = !strcmp(v[0], "ps2");
        return runOptions = true;
    });
    args.Custom("--video_out", 1, [&](char **v, std::string &) {
        run.machineArgs.push_back(kVideoOut);
        run.machineArgs.push_back(v[0]);
        return runOptions = true;
    });
    const char *data = nullptr;
    args.Text("--data|-data", data);
    args.Custom("-fps|--fps", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        run.fps = strtof(v[0], &end);
        if (!end || end == v[0] || *end || !(run.fps > 0) || run.fps > 1000) {
            why = "not a number above 0 and at most 1000";
            return false;
        }
        return runOptions = true;
    });
    args.Custom("-move|--move", 8, [&](char **v, std::string &why) {
        CharRunOptions::Move m;
        m.obj = v[0];
        float *f[7] = {&m.from[0], &m.from[1], &m.from[2], &m.to[0], &m.to[1], &m.to[2], &m.seconds};
        for (int i = 0; i < 7; i++) {
            char *end = nullptr;
            *f[i] = strtof(v[i + 1], &end);
            if (!end || end == v[i + 1] || *end || !std::isfinite(*f[i]) || std::fabs(*f[i]) > 1e6f) {
                why = "OBJ X0 Y0 Z0 X1 Y1 Z1 SECONDS, numbers";
                return false;
            }
        }
        if (m.seconds < 0) {
            why = "SECONDS not below 0";
            return false;
        }
        run.moves.push_back(m);
        return runOptions = true;
    });
    args.Custom("-set|--set", 3, [&](char **v, std::string &) {
        run.sets.push_back({v[0], v[1], v[2]});
        return runOptions = true;
    });
    args.Custom("-print|--print", 1, [&](char **v, std::string &why) {
        if (!*v[0]) {
            why = "an empty item";
            return false;
        }
        run.prints.push_back(v[0]);
        return runOptions = true;
    });
    std::vector<std::pair<std::string, std::string>> outfits;
    args.Custom("-outfit|--outfit", 2, [&](char **v, std::string &) {
        outfits.push_back({v[0], v[1]});
        return true;
    });
    args.Custom("--midi|-midi", 1, [&](char **v, std::string &why) {
        if (!*v[0]) {
            why = "an empty parser name";
            return false;
        }
        run.midi.push_back(v[0]);
        return runOptions = true;
    });
    bool distRaw = false, distNodes = false, benchOptions = false;
    BenchTestOptions bench;
    bench.machineArgs.push_back(argv[0]);
    const struct {
        const char *name;
        const char **text;
    } benchTexts[] = {{"-clip1", &bench.clip1}, {"-clip2", &bench.clip2}, {"-driver", &bench.driver}};
    for (const auto &t : benchTexts) {
        const char **to = t.text;
        args.Custom(t.name, 1, [&benchOptions, to](char **v, std::string &) {
            *to = v[0];
            return benchOptions = true;
        });
    }
    args.Custom("-transition", 1, [&](char **v, std::string &why) {
        char *end = nullptr;
        long n = strtol(v[0], &end, 10);
        if (end == v[0] || *end || n < 0 || n > 1000000) {
            why = "not a node index from 0";
            return false;
        }
        bench.transition = (int)n;
        return benchOptions = true;
    });
    args.Custom("-cycle", 0, [&](char **, std::string &) { return bench.cycle = benchOptions = true; });
    args.Custom("-metronome", 0, [&](char **, std::string &) { return bench.metronome = benchOptions = true; });
    args.Custom("-dist_map", 1, [&](char **v, std::string &why) {
        if (strcmp(v[0], "raw") && strcmp(v[0], "nodes")) {
            why = "raw or nodes";
            return false;
        }
        bench.distMap = v[0];
        return benchOptions = true;
    });
    args.Custom("-raw|--raw", 0, [&](char **, std::string &) { return distRaw = true; });
    args.Custom("-nodes|--nodes", 0, [&](char **, std::string &) { return distNodes = true; });
    VerifyToolOptions verify;
    int verifyOptions = 0, verifySweeps = 0;
    const struct {
        const char *name;
        const char **text;
    } verifyTexts[] = {{"-char", &verify.character}, {"-waypoint", &verify.waypoint}, {"-clip", &verify.clip}};
    for (const auto &t : verifyTexts) {
        const char **to = t.text;
        args.Custom(t.name, 1, [&verifyOptions, to](char **v, std::string &) {
            *to = v[0];
            verifyOptions++;
            return true;
        });
    }
    for (const char *sweep : {"-test_clips", "-test_waypoints", "-test_chars"}) {
        args.Custom(sweep, 0, [&verify, &verifySweeps, sweep](char **, std::string &) {
            verify.sweep = sweep + 1;
            verifySweeps++;
            return true;
        });
    }
    args.PassOn(run.machineArgs, kToolVideoOptions | kToolAudioOptions);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    // What the machine is asked for: pictures need the console's renderer, sound the song.
    bool videoAsked = false, audioAsked = false;
    for (size_t i = 1; i < run.machineArgs.size(); i++) {
        const char *a = run.machineArgs[i];
        while (*a == '-') a++;
        if (!strncmp(a, "audio", 5)) audioAsked = true;
        if (!strncmp(a, "video", 5) || !strncmp(a, "dma_dump", 8)) videoAsked = true;
    }
    std::string command = words[0];
    if (command == "predict") {
        PredictToolOptions p;
        if (words.size() != 5) return args.Refuse("predict takes CLIPSET CLIP FROM TO");
        char *e1 = nullptr, *e2 = nullptr, *e3 = nullptr;
        p.from = strtof(words[3], &e1);
        p.to = strtof(words[4], &e2);
        if (*e1 || *e2 || e1 == words[3] || e2 == words[4] || !std::isfinite(p.from) || !std::isfinite(p.to) ||
            p.to < p.from)
            return args.Refuse("predict: FROM and TO are frames, FROM up to TO");
        if (step) {
            p.step = strtof(step, &e3);
            if (*e3 || e3 == step || !(p.step > 0) || !std::isfinite(p.step)) return args.Refuse("--step: a number above 0");
        }
        if (runOptions || clipOptions || frames || run.machineArgs.size() > 1) return args.Refuse("predict takes only --step");
        std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
        if (!ToolConfigReadable("chartool", configFile)) return 1;
        RndToolStartSystem(argv[0], configFile.c_str());
        p.file = words[1];
        p.clip = words[2];
        return PredictTool(p);
    }
    if (command == "footsteps" || command == "waypoints") {
        bool steps = command == "footsteps";
        if (words.size() != (steps ? 3u : 2u)) return args.Refuse(command + (steps ? " takes CLIPSET CLIP" : " takes one file"));
        if (runOptions || clipOptions || frames || step || run.machineArgs.size() > 1 || (steps && !wp.queries.empty()))
            return args.Refuse(command + (steps ? " takes no options" : " takes only queries and --seed"));
        std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
        if (!ToolConfigReadable("chartool", configFile)) return 1;
        RndToolStartSystem(argv[0], configFile.c_str());
        if (steps) return FootstepsTool(words[1], words[2]);
        wp.file = words[1];
        wp.seed = run.seed;
        return WaypointTool(wp);
    }
    if (command == "test") {
        if (words.size() != 2) return args.Refuse("test takes one scene");
        if (!bench.clip1) return args.Refuse("test needs -clip1");
        if (bench.cycle && bench.transition >= 0) return args.Refuse("-transition and -cycle exclude each other");
        if (clipOptions || step || !wp.queries.empty() || !outfits.empty() || distRaw || distNodes)
            return args.Refuse("test takes only its own options, -bpm, -frames, -video_out and -audio_out");
        if (frames) {
            char *end = nullptr;
            long n = strtol(frames, &end, 10);
            if (end == frames || *end || n < 0 || n > 1000000) return args.Refuse("-frames: not a count from 0 to 1000000");
            bench.frames = (int)n;
        }
        bench.bpm = run.bpm;
        // -video_out and -audio_out went to the run's machine arguments.
        for (size_t i = 1; i < run.machineArgs.size(); i++) bench.machineArgs.push_back(run.machineArgs[i]);
        bench.video = videoAsked;
        std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
        if (!ToolConfigReadable("chartool", configFile)) return 1;
        bench.scene = words[1];
        if (audioAsked) {
            // The click heard as the game would play it: through the sound module on the chip.
            bench.headless = true;
            std::vector<char *> engineArgs = bench.machineArgs;
            return ToolRunHeadless("chartool", engineArgs, configFile, [&] { return BenchTestTool(bench); });
        }
        RndToolStartSystem(argv[0], configFile.c_str());
        return BenchTestTool(bench);
    }
    if (command == "verify") {
        if (words.size() != 2) return args.Refuse("verify takes one venue");
        if (!verify.character) return args.Refuse("verify needs -char");
        if (verifySweeps > 1) return args.Refuse("-test_clips, -test_waypoints and -test_chars exclude each other");
        if (runOptions || clipOptions || benchOptions || frames || step || run.machineArgs.size() > 1 ||
            !wp.queries.empty() || !outfits.empty() || distRaw || distNodes)
            return args.Refuse("verify takes only its own options");
        std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
        if (!ToolConfigReadable("chartool", configFile)) return 1;
        RndToolStartSystem(argv[0], configFile.c_str());
        verify.venue = words[1];
        return VerifyTool(verify);
    }
    if (verifyOptions || verifySweeps) return args.Refuse("only verify takes -char, -waypoint, -clip and the -test sweeps");
    if (benchOptions) return args.Refuse("only test takes -clip1, -clip2, -driver, -transition, -cycle, -metronome and -dist_map");
    if (command == "distmap") {
        if (words.size() != 4) return args.Refuse("distmap takes CLIPSET A B");
        if (runOptions || clipOptions || frames || step || run.machineArgs.size() > 1 || !wp.queries.empty() ||
            !outfits.empty() || (distRaw && distNodes))
            return args.Refuse("distmap takes only -raw or -nodes");
        std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
        if (!ToolConfigReadable("chartool", configFile)) return 1;
        RndToolStartSystem(argv[0], configFile.c_str());
        DistMapToolOptions d;
        d.file = words[1];
        d.a = words[2];
        d.b = words[3];
        d.nodes = distNodes;
        return DistMapTool(d);
    }
    if (command == "outfits") {
        if (words.size() != 2) return args.Refuse("outfits takes one scene");
        if (runOptions || clipOptions || frames || step || run.machineArgs.size() > 1 || !wp.queries.empty())
            return args.Refuse("outfits takes only -outfit");
        std::string configFile = ToolConfigFile(config, ToolDataDir(nullptr));
        if (!ToolConfigReadable("chartool", configFile)) return 1;
        RndToolStartSystem(argv[0], configFile.c_str());
        return OutfitsTool(words[1], outfits);
    }
    if (!outfits.empty() && command != "run") return args.Refuse("only outfits and run take -outfit");
    run.outfits = outfits;
    if (distRaw || distNodes) return args.Refuse("only distmap takes -raw and -nodes");
    if (!wp.queries.empty()) return args.Refuse("only waypoints takes queries");
    if (step) return args.Refuse("only predict takes --step");
    if (words.size() > 3) return args.Refuse(command + " takes at most two words");
    if (command != "build" && command != "run" && command != "clip") return args.Refuse("no command " + command);
    if ((words.size() == 3) != (command == "clip")) return args.Refuse(command + " takes " + (command == "clip" ? "FILE CLIP" : "one file"));
    if (command != "run" && (runOptions || run.machineArgs.size() > 1)) return args.Refuse(command + " takes no run options");
    if (command != "clip" && clipOptions) return args.Refuse(command + " takes no --channel");
    if (command == "build" && frames) return args.Refuse("build takes no --frames");
    if (run.clip && !run.clips) return args.Refuse("--clips and --clip go together");
    if (run.clips && !run.clip && run.play.empty() && run.walk.empty() && run.song.empty())
        return args.Refuse("--clips goes with --clip, --play, --walk or --song");
    if (run.walk.empty() != !run.stage) return args.Refuse("--walk and --stage go together");
    if (!run.midi.empty() && run.song.empty()) return args.Refuse("--midi needs --song");
    if (run.fps != 60 && !run.song.empty()) return args.Refuse("-fps goes with the steady clock: a song keeps its own");
    if (audioAsked && run.song.empty()) return args.Refuse("-audio_out needs --song");
    if (frames && command == "run") {
        char *end = nullptr;
        long n = strtol(frames, &end, 10);
        if (end == frames || *end || n < 0 || n > 1000000) return args.Refuse("--frames: not a count from 0 to 1000000");
        run.frames = (int)n;
    } else if (!run.song.empty()) {
        // To the song's end.
        run.frames = -1;
    }
    std::string why;
    if (frames && command == "clip" && !ClipToolFrames(frames, clip, why)) return args.Refuse(std::string("--frames: ") + why);
    // The console's renderer draws what -video_out writes, unless another is asked for.
    if (videoAsked && !rndGiven) run.ps2 = true;
    if (videoAsked && !run.ps2) return args.Refuse("--video_out needs --rnd ps2");
    if (data && command != "run") return args.Refuse("only run takes -data");
    std::string dataDir = ToolDataDir(data);
    run.dataDir = dataDir;
    std::string configFile = ToolConfigFile(config, dataDir);
    if (!ToolConfigReadable("chartool", configFile)) return 1;
    if (command == "run" && !run.song.empty()) {
        // The song plays as songtool plays it: the system, synth and machine started headless.
        run.file = words[1];
        std::vector<char *> engineArgs = run.machineArgs;
        return ToolRunHeadless("chartool", engineArgs, configFile, [&] {
            Orv::Object::RegisterFactory(BandCharacter::StaticClassName(), BandCharacter::NewObject);
            return CharRun(run);
        });
    }
    RndToolStartSystem(argv[0], configFile.c_str());
    // Band members are the band library's characters.
    Orv::Object::RegisterFactory(BandCharacter::StaticClassName(), BandCharacter::NewObject);
    if (command == "build") {
        return RndToolBuild("chartool", words[1], [] {
            CharInit();
            CharBuildCommandsInit();
            FaceBuildCommandsInit();
            // Scenes with sounds of their own (the bench's metronome click), read from WAV files.
            SynthSample::Init();
            Sfx::Init();
            TheLoadMgr.RegisterFactory("wav", WavFactory);
        });
    }
    if (command == "clip") {
        clip.file = words[1];
        clip.clip = words[2];
        return ClipTool(clip);
    }
    run.file = words[1];
    return CharRun(run);
}
