// Looks into song MIDI files without the game.
//   miditool dump FILE
//       every track and event: the tick (480 a quarter note), the time in ms, the event
//   miditool gems FILE --part NAME [--difficulty D] [--phrases]
//       the gems the song parser makes for the track "PART NAME" (NAME in any case, "drum" for
//       "drums") at difficulty D (0 to 3 or easy, medium, hard, expert; default expert), one a
//       line: start tick, start ms, duration in ticks, slots (the slot numbers, 0 the first
//       fret or lane), flags ('h' no strum, 's' short, '-' none). With --phrases, the star
//       phrases instead: start tick, start ms, duration in ticks. A part without notes at D
//       lists nothing and says so on standard error.
// Every "PART X" track of the file counts as the instrument "x" (DRUMS drum-style, VOCALS
// vocal-style), so any song can be read without the game's track mapping. A file or song
// the reader or the parser refuses gives its message on standard error and exit status 1.
#include "MidiDump.h"
#include "beatmatch/GameGemDB.h"
#include "beatmatch/Phrase.h"
#include "beatmatch/SongData.h"
#include "beatmatch/SongParser.h"
#include "common/MidiPart.h"
#include "common/ToolArgs.h"
#include "common/ToolStart.h"
#include "obj/DataFile.h"
#include "midi/MidiReader.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/File.h"
#include "midi/MidiFileStream.h"
#include "utl/MakeString.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kNumDifficulties = 4;

const char kUsage[] = "miditool dump FILE\n"
                      "miditool gems FILE --part NAME [--difficulty D] [--phrases]\n";

int Dump(const char *file) {
    MidiFileStream stream(file);
    if (stream.Failed()) {
        fprintf(stderr, "miditool: cannot open %s\n", file);
        return 1;
    }
    MidiDump dump(stdout);
    std::string err;
    bool ok = DebugTry(
        [&] {
            MidiReader reader(stream, dump);
            reader.ReadAllTracks();
        },
        &err);
    fflush(stdout);
    if (!ok) {
        fprintf(stderr, "miditool: %s\n", MidiRefusal(file, err).c_str());
        return 1;
    }
    return 0;
}

void PrintFlags(const GameGem &g) {
    std::string flags;
    if (g.NoStrum()) flags += 'h';
    if (g.IgnoreDuration()) flags += 's';
    printf("%s\n", flags.empty() ? "-" : flags.c_str());
}

int Gems(const char *file, const char *part, int difficulty, bool phrases) {
    std::string trackName;
    std::string err;
    SongData *data = LoadMidiPart(file, part, kNumDifficulties, err, &trackName);
    if (!data) {
        fprintf(stderr, "miditool: %s\n", err.c_str());
        return 1;
    }
    int track = data->TrackNamed(Symbol(trackName.c_str()));
    if (track < 0) {
        // The suffix chose another track of the instrument.
        fprintf(stderr, "miditool: the parser did not read \"%s\"\n", trackName.c_str());
        delete data;
        return 1;
    }
    if (data->GetGemDB(difficulty)->GetGemList(track)->mGems.empty())
        fprintf(stderr, "miditool: %s: \"%s\" has no notes at %s\n", file, trackName.c_str(), ToolDifficultyName(difficulty));
    if (phrases) {
        for (const Phrase &p : data->GetPhraseDB(difficulty)->GetPhraseList(track)->mPhrases)
            printf("%d %.3f %d\n", p.GetTick(), p.GetMs(), p.GetDurationTicks());
    } else {
        for (const GameGem &g : data->GetGemDB(difficulty)->GetGemList(track)->mGems) {
            std::string slots;
            for (int s = 0; s < 8; s++)
                if (g.GetSlots() & (1 << s)) slots += (char)('0' + s);
            printf("%d %.3f %d %s ", g.GetTick(), g.GetMs(), g.DurationTicks(), slots.c_str());
            PrintFlags(g);
        }
    }
    fflush(stdout);
    delete data;
    return 0;
}

}

int main(int argc, char **argv) {
    std::vector<const char *> words;
    const char *part = nullptr;
    int difficulty = 3;
    bool phrases = false;
    ToolArgs args("miditool", kUsage);
    args.Words(words, "COMMAND FILE", 2, 2);
    args.Text("--part", part);
    args.Custom("--difficulty", 1, [&](char **v, std::string &why) {
        if (ToolDifficulty(v[0], difficulty)) return true;
        why = "not a difficulty (0 to 3, or easy, medium, hard, expert)";
        return false;
    });
    args.Flag("--phrases", phrases);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    const char *command = words[0];
    const char *file = words[1];
    bool dump = strcmp(command, "dump") == 0;
    if (!dump && strcmp(command, "gems") != 0) return args.Refuse(std::string("no command ") + command);
    if (dump && (part || phrases)) return args.Refuse("dump takes no options");
    if (!dump && !part) return args.Refuse("gems needs --part NAME");

    ToolStart(argv[0]);
    int code;
    try {
        code = dump ? Dump(file) : Gems(file, part, difficulty, phrases);
    } catch (const DebugExit &e) {
        code = e.Code() ? e.Code() : 1;
    }
    fflush(stdout);
    return code;
}
