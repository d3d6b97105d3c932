#pragma once

class String;

// Paths that script data names (#include, #merge, run) stay inside the data root, or inside
// the folder of the outermost file being read when a user gave that file from elsewhere.

// Joins name to dir into out; false, with nothing to open, when name is empty or absolute or
// the joined path leaves the permitted folders, by its text or by where its links lead.
bool DataResolvePath(const char *dir, const char *name, String &out);
// True when path lies in root or below it, by its text and by where its links lead.
bool DataPathWithin(const char *root, const char *path);
// The notice for a path refused for leaving the data root: "Refusing %s: outside the data root".
void DataRefusePath(const char *name);

// Counts the files being read inside each other; the outermost one sets the folder that the
// files it names may also come from.
class DataReadScope {
public:
    explicit DataReadScope(const char *name);
    ~DataReadScope();
    DataReadScope(const DataReadScope &) = delete;
    DataReadScope &operator=(const DataReadScope &) = delete;

    static int Depth() { return sDepth; }

private:
    static int sDepth;
};
