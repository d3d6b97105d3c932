#pragma once

class BinStream;
class DataArray;

// Reading the .dta text format and its cached form.

// Reads a script file: its array, one reference owned by the caller, or null (with a
// notification) when it cannot be opened. Reads the cached form when that is in force.
DataArray *DataReadFile(const char *path);
// Parses a stream as text, or reads it as the cached form when its name ends in .dtb.
DataArray *DataReadStream(BinStream *stream);
// Parses text held in memory; its arrays carry the file name "<unnamed>".
DataArray *DataReadString(const char *text);
// Starts reading in the background the file DataReadFile would read; parse it later with
// DataReadStream. The caller owns the stream.
BinStream *DataAsyncStream(const char *path);
// Adds to dest, recursively by tag (node 0), the arrays of src that dest lacks.
void DataMergeTags(DataArray *dest, DataArray *src);

// Parses a file as the cache writer does: directives become marker nodes and no macro is
// expanded, so one cached file serves every set of macros.
DataArray *DataReadFileForCache(const char *path);
DataArray *DataReadStringForCache(const char *text);

// The deepest nesting of arrays in one read, and of files read inside each other.
const int kDataMaxArrayDepth = 256;
const int kDataMaxFileDepth = 32;

// One level of a walk down nested arrays (saving, printing) for the scope. Deeper than
// kDataMaxArrayDepth, which is also where an array that holds itself ends up, it fails with
// "Can't <verb> arrays nested more than %d deep (file %s, line %d)" and Ok() is false.
class DataDepthScope {
public:
    DataDepthScope(int &depth, const char *verb, const DataArray *a);
    ~DataDepthScope() {
        if (mOk) mDepth--;
    }
    DataDepthScope(const DataDepthScope &) = delete;
    DataDepthScope &operator=(const DataDepthScope &) = delete;
    bool Ok() const { return mOk; }

private:
    int &mDepth;
    bool mOk;
};
