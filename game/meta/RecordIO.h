#pragma once
#include "utl/Symbol.h"

class BinStream;
class String;

// Reads of the career's records from a card or a file: a text longer than the record allows or
// than the stream holds is a damaged record, reported with a notice, never a failure. Each
// gives false, leaving `out` alone, when the text is bad or the stream runs out.
const int kRecordTextMax = 511;
bool ReadRecordSymbol(BinStream &s, Symbol &out);
bool ReadRecordString(BinStream &s, String &out);
