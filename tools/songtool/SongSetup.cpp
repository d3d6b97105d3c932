/*
 * Turns a song name or MIDI path into a SongChoice, then edits the loaded system configuration so
 * that the engine can play it. ChooseSong runs first, because the later steps read the instruments
 * and parts it fills in. For a bare file, MapBareParts has to run before a part is picked, since
 * PlayablePart reads the vocal list it writes; PreparePart then registers the picked part. The
 * configuration is shared global state, so these edits last beyond the call. Arrays are reference
 * counted: a new one belongs to its creator until released, and a node that holds it keeps its own
 * reference.
 */
#include "SongSetup.h"
#include "beatmatch/SongParser.h"
#include "common/PartMapping.h"
#include "midi/MidiFileStream.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/System.h"
#include <sys/stat.h>

namespace {

// A folder of that name does not count, so FindFile moves on to the next data folder.
bool FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path as given when it is absolute or there from here, else under the first data folder
// that has it (the last when none has).
std::string FindFile(const char *path, const std::vector<std::string> &dataDirs, std::string &dataDir) {
    // Left empty when the path is used as given, which is how ChooseSong knows not to prefix the
    // audio name.
    dataDir.clear();
    if (!path || path[0] == '/' || FileExists(path) || dataDirs.empty()) return path ? path : "";
    // With folders A and B and songs/x.mid only in B, this ends with dataDir B and returns
    // B/songs/x.mid. If neither has it, B is still the answer, and the missing file shows up when
    // it is opened.
    for (const std::string &d : dataDirs) {
        dataDir = d;
        if (FileExists(d + "/" + path)) break;
    }
    return dataDir + "/" + path;
}

// The caller owns the returned array and must release it or hand it to AddArray.
DataArray *NewArray(std::initializer_list<DataNode> nodes) {
    DataArray *a = new DataArray((int)nodes.size());
    int i = 0;
    for (const DataNode &n : nodes) a->Node(i++) = n;
    return a;
}

// Appends an array node to `to`, which takes its reference.
void AddArray(DataArray *to, int i, DataArray *a) {
    // The node takes its reference before the creator's is dropped, so the count never reaches
    // zero in between.
    to->Node(i) = DataNode(a, kDataArray);
    a->Release();
}

// The array of `parent` keyed `key` replaced by `value` (added when there is none).
void SetEntry(DataArray *parent, Symbol key, DataArray *value) {
    // Only the first match is replaced, and the whole array goes, key included. So `value` must
    // itself start with `key`, or later lookups will not find it. Unlike AddArray, this leaves the
    // caller's reference for the caller to release.
    for (int i = 0; i < parent->Size(); i++) {
        if (parent->Type(i) == kDataArray && parent->Array(i)->Size() > 0 && parent->Array(i)->Type(0) == kDataSymbol &&
            parent->Array(i)->Sym(0) == key) {
            parent->Node(i) = DataNode(value, kDataArray);
            return;
        }
    }
    parent->Insert(parent->Size(), DataNode(value, kDataArray));
}

// (key (symbols ...)).
DataArray *SymbolList(const char *key, std::initializer_list<const char *> symbols) {
    DataArray *list = new DataArray((int)symbols.size());
    int i = 0;
    for (const char *s : symbols) list->Node(i++) = DataNode(Symbol(s));
    DataArray *a = NewArray({DataNode(Symbol(key)), DataNode(list, kDataArray)});
    list->Release();
    return a;
}

// The entry of a bare file: a silent channel per part, at 0 dB in the middle.
DataArray *BareSongEntry(Symbol name, const std::string &file, const std::vector<Symbol> &instruments) {
    // For guitar and bass the tracks come out as ((guitar 0) (bass 1)), with two pans, vols and
    // cores. Channel i belongs to instrument i, so the four lists must stay the same length.
    int n = (int)instruments.size();
    DataArray *tracks = new DataArray(n), *pans = new DataArray(n), *vols = new DataArray(n), *cores = new DataArray(n);
    for (int i = 0; i < n; i++) {
        AddArray(tracks, i, NewArray({DataNode(instruments[i]), DataNode(i)}));
        pans->Node(i) = DataNode(0.0f);
        vols->Node(i) = DataNode(0.0f);
        cores->Node(i) = DataNode(0);
    }
    DataArray *song = new DataArray(7);
    song->Node(0) = DataNode(Symbol("song"));
    AddArray(song, 1, NewArray({DataNode(Symbol("name")), DataNode("")}));
    AddArray(song, 2, NewArray({DataNode(Symbol("midi_file")), DataNode(file.c_str())}));
    AddArray(song, 3, NewArray({DataNode(Symbol("tracks")), DataNode(tracks, kDataArray)}));
    AddArray(song, 4, NewArray({DataNode(Symbol("pans")), DataNode(pans, kDataArray)}));
    AddArray(song, 5, NewArray({DataNode(Symbol("vols")), DataNode(vols, kDataArray)}));
    AddArray(song, 6, NewArray({DataNode(Symbol("cores")), DataNode(cores, kDataArray)}));
    // The (key list) pairs hold these four now, so only the creator's references go.
    for (DataArray *a : {tracks, pans, vols, cores}) a->Release();
    DataArray *entry = new DataArray(2);
    entry->Node(0) = DataNode(name);
    AddArray(entry, 1, song);
    return entry;
}

bool ChooseBareMidi(const char *path, SongChoice &out, std::string &error) {
    if (!FileExists(path)) {
        error = MakeString("no song %s in the song list, and no such file", path);
        return false;
    }
    MidiFileStream stream(path);
    if (stream.Failed()) {
        error = MakeString("cannot read %s", path);
        return false;
    }
    std::vector<Symbol> names;
    SongParser::FillTrackList(names, stream);
    out.mParts = SongParts(names);
    if (out.mParts.empty()) {
        error = MakeString("%s has no \"PART\" tracks", path);
        return false;
    }
    // Keeps mInstruments index for index with mParts, which PartTrackName relies on.
    for (Symbol part : out.mParts) out.mInstruments.push_back(PartInstrument(part));
    out.mName = Symbol("chart");
    // The creator's reference passes to the SongChoice, whose destructor releases it.
    out.mData = BareSongEntry(out.mName, path, out.mInstruments);
    out.mBareMidi = true;
    return true;
}

// The "PART" track the game's mapping reads as the instrument.
std::string PartTrackName(Symbol instrument, const SongChoice &song) {
    // Only a bare file has mParts to index; for a listed song the loop ends at once and the
    // configured mapping decides.
    for (size_t i = 0; i < song.mInstruments.size() && song.mBareMidi; i++) {
        if (song.mInstruments[i] == instrument) return std::string("PART ") + song.mParts[i].Str();
    }
    static Symbol beatmatcher("beatmatcher"), parser("parser"), track_mapping("track_mapping");
    DataArray *mapping = SystemConfig(beatmatcher, parser, track_mapping);
    // Entry 0 is the key track_mapping; the rest are (track instrument) pairs, searched backwards
    // from instrument to track.
    for (int i = 1; mapping && i < mapping->Size(); i++) {
        DataArray *m = mapping->Array(i);
        if (m->Size() > 1 && m->Sym(1) == instrument) return std::string("PART ") + m->ForceSym(0).Str();
    }
    return std::string("PART ") + instrument.Str();
}

} // namespace

SongChoice::~SongChoice() {
    if (mData) mData->Release();
}

bool ChooseSong(const char *song, const std::vector<std::string> &dataDirs, SongChoice &out, std::string &error) {
    DataArray *songs = SystemConfig()->FindArray("songs", false);
    DataArray *entry = songs ? songs->FindArray(Symbol(song), false) : nullptr;
    if (!entry) return ChooseBareMidi(song, out, error);
    out.mName = Symbol(song);
    // A deep copy, because the file names below are rewritten and the configuration's own entry
    // must keep its relative ones.
    out.mData = entry->Clone(true);
    DataArray *audio = out.mData->FindArray("song", false);
    if (!audio || !audio->FindArray("midi_file", false) || !audio->FindArray("tracks", false)) {
        error = MakeString("song %s has no (song (midi_file ...) (tracks ...))", song);
        return false;
    }
    std::string dataDir;
    DataArray *midi = audio->FindArray("midi_file");
    midi->Node(1) = DataNode(FindFile(midi->Str(1), dataDirs, dataDir).c_str());
    DataArray *name = audio->FindArray("name", false);
    // The audio name follows the MIDI file into the same folder without being looked up itself.
    if (!dataDir.empty() && name && name->Str(1)[0]) name->Node(1) = DataNode((dataDir + "/" + name->Str(1)).c_str());
    // The value of tracks is one array of (instrument channels) entries, and their order becomes
    // the order of mInstruments.
    DataArray *tracks = audio->FindArray("tracks")->Array(1);
    for (int i = 0; i < tracks->Size(); i++) out.mInstruments.push_back(tracks->Array(i)->Sym(0));
    return true;
}

// The entry has the form (key (a b ...)). A missing entry or list counts as not listed, so without
// a vocal list every part is playable.
bool InstrumentListed(const char *key, Symbol instrument) {
    static Symbol beatmatcher("beatmatcher"), parser("parser");
    DataArray *entry = SystemConfig(beatmatcher, parser)->FindArray(key, false);
    DataArray *list = entry && entry->Size() > 1 ? entry->Array(1) : nullptr;
    for (int i = 0; list && i < list->Size(); i++) {
        if (list->Sym(i) == instrument) return true;
    }
    return false;
}

bool PlayablePart(Symbol instrument) { return !InstrumentListed("vocal_style_instruments", instrument); }

void MapBareParts(const SongChoice &song) {
    if (!song.mBareMidi) return;
    static Symbol beatmatcher("beatmatcher"), parser("parser");
    DataArray *p = SystemConfig(beatmatcher, parser);
    DataArray *mapping = PartTrackMapping(song.mParts);
    // The mapping and both style lists are replaced, not extended, so that only the bare file's
    // parts and the tool's own drum and vocal names apply.
    SetEntry(p, Symbol("track_mapping"), mapping);
    mapping->Release();
    DataArray *drums = SymbolList("drum_style_instruments", {kPartDrumStyle});
    SetEntry(p, Symbol("drum_style_instruments"), drums);
    drums->Release();
    DataArray *vocals = SymbolList("vocal_style_instruments", {kPartVocalStyle});
    SetEntry(p, Symbol("vocal_style_instruments"), vocals);
    vocals->Release();
}

void PreparePart(const SongChoice &song, Symbol part) {
    static Symbol beatmatcher("beatmatcher"), midi_parsers("midi_parsers"), track_symbols("TRACK_SYMBOLS");
    // The players' track types are the three of TRACK_SYMBOLS: a part that is none of them
    // takes the place of the last, the players' default.
    DataArray *old = DataGetMacro(track_symbols);
    bool known = false;
    for (int i = 0; old && i < old->Size(); i++) known = known || old->Sym(i) == part;
    if (!known && old && old->Size() > 0) {
        // Changes a copy and sets the macro anew, so anything still holding the old array sees no
        // change. With (guitar bass drum) and the part keys, the result is (guitar bass keys).
        DataArray *symbols = old->Clone(true);
        symbols->Node(symbols->Size() - 1) = DataNode(part);
        DataSetMacro(track_symbols, symbols);
        symbols->Release();
    }
    DataArray *bm = SystemConfig(beatmatcher);
    DataArray *parsers = bm->FindArray(midi_parsers, false);
    if (!parsers) {
        parsers = NewArray({DataNode(midi_parsers)});
        bm->Insert(bm->Size(), DataNode(parsers, kDataArray));
        // The node in the configuration keeps the array alive, so the pointer stays good for the
        // insert below.
        parsers->Release();
    }
    Symbol name(MakeString("big_note_parser_%s", part.Str()));
    // A parser already there under this name is kept, so preparing the same part twice adds
    // nothing.
    if (parsers->FindArray(name, false)) return;
    // Node by node where the song's own names go.
    DataArray *def = DataReadString("(x (type text) (track_name \"\") (mappings (all (events (big_note big_note)))))");
    DataArray *parserDef = def->Array(0);
    // Names set as nodes are never parsed as text, so a quote or bracket in a track name cannot
    // upset the definition.
    parserDef->Node(0) = DataNode(name);
    parserDef->FindArray("track_name")->Node(1) = DataNode(PartTrackName(part, song).c_str());
    parsers->Insert(parsers->Size(), DataNode(parserDef, kDataArray));
    // Frees the outer array only after the insert, since parserDef is borrowed from it until the
    // parser list holds its own reference.
    def->Release();
}
