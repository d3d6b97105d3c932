#pragma once
// One part of a song's MIDI file read as the game reads it, without the game's song list:
// every "PART X" track of the file counts as the instrument "x" (DRUMS drum-style, VOCALS
// vocal-style), with the game's own hammer-on threshold. For the tools that look into songs.
#include "beatmatch/SongData.h"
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

inline std::string MidiPartLower(const char *s) {
    std::string out(s);
    for (char &c : out) c = (char)tolower((unsigned char)c);
    return out;
}

// The configuration that maps every part of the file to the instrument of its name.
inline bool MidiPartConfig(const std::vector<Symbol> &names) {
    std::string text = MakeString("(beatmatcher (parser (num_slots 5) (phrase_slot 7) (player_slot 9) "
                                  "(hopo_threshold %d) (drum_style_instruments (drums)) "
                                  "(vocal_style_instruments (vocals))))",
                                  kMidiPartHopoThreshold);
    DataArray *config = DataReadString(text.c_str());
    if (!config) return false;
    // Built node by node: a part name may hold anything but a space.
    std::vector<Symbol> parts;
    for (Symbol n : names) {
        const char *t = n.Str();
        if (strncmp(t, "PART", 4) != 0 || strlen(t) <= 5) continue;
        std::string part(t + 5);
        part = part.substr(0, part.find(' '));
        Symbol sym(part.c_str());
        if (std::find(parts.begin(), parts.end(), sym) == parts.end()) parts.push_back(sym);
    }
    DataArray *mapping = new DataArray((int)parts.size() + 1);
    mapping->Node(0) = DataNode(Symbol("track_mapping"));
    for (size_t i = 0; i < parts.size(); i++) {
        DataArray *entry = new DataArray(2);
        entry->Node(0) = DataNode(parts[i]);
        entry->Node(1) = DataNode(Symbol(MidiPartLower(parts[i].Str()).c_str()));
        mapping->Node((int)i + 1) = DataNode(entry, kDataArray);
        entry->Release();
    }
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
            std::string instrument = MidiPartLower(name.substr(0, space).c_str());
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
