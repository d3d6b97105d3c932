#pragma once
#include "utl/Str.h"

class BinStream;
class DataArray;

// The cached binary form of script files: a scrambling seed, then scrambled, a presence byte
// and the array record.

// Reads a whole cached file; its array or null.
DataArray *ReadCacheStream(BinStream &bs);
// Writes a cached file that ReadCacheStream reads back: the seed, then the scrambled array.
void WriteCacheStream(BinStream &bs, const DataArray *array, int seed);
// Parses a .dta file as the cache writer does and writes its cached form through a temporary
// file renamed into place; false (with a notification) when the text cannot be read or the
// cached file cannot be written whole, the previous one then left as it was.
bool DataWriteCacheFile(const char *dtaPath, const char *dtbPath);
// The cached file that stands for a text file: dir/gen/base.dtb.
String DataCachePath(const char *dtaPath);
