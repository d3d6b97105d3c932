#pragma once
// Where a tool finds the game's data, wherever it is started: the folder asked for (--data),
// else the working folder when it holds the configuration, else the project's own data. The
// binary data the build makes from it (songs, banks, streams) is in the build's data folder.
#include "ToolArgs.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

inline const char kToolConfigName[] = "config/kt2.dta";

inline const char *ToolProjectDataDir() { return ORV_TOOL_DATA_DIR; }
inline const char *ToolBuiltDataDir() { return ORV_TOOL_BUILT_DATA_DIR; }

inline std::string ToolDataDir(const char *asked) {
    if (asked && *asked) return ToolAbsolute(asked);
    if (access(kToolConfigName, R_OK) == 0) return ToolAbsolute("");
    return ToolProjectDataDir();
}

// The root configuration: the file asked for (named from where the tool starts), else the data
// folder's.
inline std::string ToolConfigFile(const char *asked, const std::string &dataDir) {
    if (asked && *asked) return ToolAbsolute(asked);
    return dataDir + "/" + kToolConfigName;
}

// False, after saying why on standard error, when the configuration cannot be read: the engine
// would only fail on it half-way through its start.
inline bool ToolConfigReadable(const char *tool, const std::string &file) {
    FILE *f = fopen(file.c_str(), "r");
    if (f) {
        fclose(f);
        return true;
    }
    fprintf(stderr, "%s: cannot read the configuration %s: %s\n", tool, file.c_str(), strerror(errno));
    return false;
}
