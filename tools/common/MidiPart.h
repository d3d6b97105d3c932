#pragma once
// One part of a song's MIDI file read as the game reads it, without the game's song list:
// every "PART X" track of the file counts as the instrument "x" (DRUMS drum-style, VOCALS
// vocal-style), with the game's own hammer-on threshold. For the tools that look into songs.
#include "beatmatch/SongData.h"
#include "common/PartMapping.h"
#include "beatmatch/SongParser.h"
#include "midi/MidiFileStream.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/Debug.h"
#include "os/System.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// What a tool says when the MIDI reader or the song parser refuses `file`: a sentence a charter
// understands first, where the engine's own text (kept after it) names only a condition.
inline std::string MidiRefusal(const char *file, const std::string &engineText) {
    std::string text = engineText;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const char *sentence = nullptr;
    if (text.find("MidiChunkID::kMThd") != std::string::npos) sentence = "is not a standard MIDI file (no MThd header)";
    else if (text.find("MidiChunkID::kMTrk") != std::string::npos) sentence = "is not a standard MIDI file (a track without its MTrk header)";
    // No tempo map was offered: the reader offers it at the end of the first of several tracks.
    else if (text.find("Error: mTempoMap") != std::string::npos)
        sentence = "has no tempo track: the first track must be the tempo track, with the parts after it";
    if (!sentence) return text;
    return MakeString("%s %s\n%s", file, sentence, text.c_str());
}

// The name of the "PART X" track of `trackNames` whose X is `asked` (PartNameMatches), or empty.
inline std::string FindPartTrack(const std::vector<Symbol> &trackNames, const char *asked) {
    for (Symbol n : trackNames) {
        const char *t = n.Str();
        if (strncmp(t, "PART ", 5) == 0 && PartNameMatches(asked, t + 5)) return t;
    }
    return std::string();
}

// The game's own threshold (data/config), so the tools' hammer-ons are the game's.
const int kMidiPartHopoThreshold = 170;

// The configuration that maps every part of the file to the instrument of its name.
inline bool MidiPartConfig(const std::vector<Symbol> &names) {
    std::string text = MakeString("(beatmatcher (parser (num_slots 5) (phrase_slot 7) (player_slot 9) "
                                  "(hopo_threshold %d) (drum_style_instruments (%s)) "
                                  "(vocal_style_instruments (%s))))",
                                  kMidiPartHopoThreshold, kPartDrumStyle, kPartVocalStyle);
    DataArray *config = DataReadString(text.c_str());
    if (!config) return false;
    DataArray *mapping = PartTrackMapping(SongParts(names));
    DataArray *parser = config->FindArray(Symbol("beatmatcher"), Symbol("parser"));
    parser->Insert(parser->Size(), DataNode(mapping, kDataArray));
    mapping->Release();
    SetSystemConfig(config);
    config->Release();
    return true;
}

// The song data of the track "PART X" of `file` whose X is `part` (any case, "drum" for
// "drums") at `difficulties` difficulties, or null with the reader's or the parser's message.
// `trackName` is the track's own name.
inline SongData *LoadMidiPart(const char *file, const char *part, int difficulties, std::string &err,
                              std::string *trackName = nullptr) {
    MidiFileStream stream(file);
    if (stream.Failed()) {
        err = MakeString("cannot open %s", file);
        return nullptr;
    }
    SongData *data = nullptr;
    bool missing = false;
    bool ok = DebugTry(
        [&] {
            std::vector<Symbol> names;
            SongParser::FillTrackList(names, stream);
            std::string track = FindPartTrack(names, part);
            if (track.empty()) {
                std::string list;
                for (Symbol p : SongParts(names)) list += std::string(list.empty() ? "" : " ") + p.Str();
                missing = true;
                ORV_FAIL("%s has no part %s (it has: %s)", file, part, list.c_str());
            }
            if (trackName) *trackName = track;
            if (!MidiPartConfig(names)) ORV_FAIL("cannot map the parts of %s", file);
            std::string name = track.substr(5);
            size_t space = name.find(' ');
            std::string suffix = space == std::string::npos ? "" : name.substr(space + 1);
            std::string instrument = LowerCase(name.substr(0, space).c_str());
            DataArray *songArray = DataReadString("(song (tracks ((x))))");
            songArray->Array(0)->FindArray("tracks", true)->Array(1)->Array(0)->Node(0) =
                DataNode(Symbol(instrument.c_str()));
            data = new SongData(1);
            data->Load(stream, songArray->Array(0), difficulties, nullptr, Symbol(suffix.c_str()));
            songArray->Release();
        },
        &err);
    if (!ok) {
        if (!missing) err = MidiRefusal(file, err);
        delete data;
        return nullptr;
    }
    return data;
}
