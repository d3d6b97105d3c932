#pragma once
// The animators' bench commands of chartool (debug configuration only).

class ObjectDir;

// The file loaded as LoadFile does, in the load manager's edit mode; null after a report.
ObjectDir *LoadBenchFile(const char *file);

// chartool distmap: the distance map of clips a and b of the clip set in file, and its nodes;
// with nodes, through the set's criteria, written into a. The exit status.
struct DistMapToolOptions {
    const char *file = nullptr;
    const char *a = nullptr;
    const char *b = nullptr;
    bool nodes = false;
};
int DistMapTool(const DistMapToolOptions &o);
