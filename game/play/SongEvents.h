#pragma once
#include "utl/Symbol.h"

class DataEventList;
struct DataEvent;

// The events of the song's EVENTS track (the event parser's, times in beats); null while no
// song's MIDI event parsers exist.
const DataEventList *SongEventList();
// The symbol an event of the EVENTS track starts with; empty for an event of another shape
// (the song file's own text).
Symbol SongEventSymbol(const DataEvent &event);
