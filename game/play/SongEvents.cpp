/*
 * Reads the song's event list from the first MIDI parser and takes an event's leading symbol,
 * checking each step so that odd events give an empty symbol.
 */
#include "game/play/SongEvents.h"
#include "beatmatch/DataEventList.h"
#include "beatmatch/MidiParser.h"
#include "beatmatch/MidiParserMgr.h"

const DataEventList *SongEventList() {
    if (!TheMidiParserMgr || TheMidiParserMgr->Parsers().empty()) return nullptr;
    return TheMidiParserMgr->Parsers().front()->Events();
}

Symbol SongEventSymbol(const DataEvent &event) {
    if (event.value.Type() != kDataArray) return Symbol();
    const DataArray *a = event.value.Array();
    if (!a || a->Size() == 0 || a->Type(0) != kDataSymbol) return Symbol();
    return a->Sym(0);
}
