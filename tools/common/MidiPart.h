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

// The song data of the track "PART `part`" of `file` at `difficulties` difficulties, or null
// with the reader's or the parser's message.
inline SongData *LoadMidiPart(const char *file, const char *part, int difficulties, std::string &err) {
    MidiFileStream stream(file);
    if (stream.Failed()) {
        err = MakeString("cannot open %s", file);
        return nullptr;
    }
    std::string trackName = std::string("PART ") + part;
    SongData *data = nullptr;
    bool ok = DebugTry(
        [&] {
            std::vector<Symbol> names;
            SongParser::FillTrackList(names, stream);
            if (std::find(names.begin(), names.end(), Symbol(trackName.c_str())) == names.end()) {
                ORV_FAIL("%s has no track \"%s\"", file, trackName.c_str());
            }
            if (!MidiPartConfig(names)) ORV_FAIL("cannot map the parts of %s", file);
            std::string name(part);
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
        delete data;
        return nullptr;
    }
    return data;
}
