#pragma once
// The names a tool makes files from out of its data (a song's parts, a tone list's sounds).
#include <string>

// Whether `name` can name a file inside the folder the tool writes to: never empty, and nothing
// that leads elsewhere (a '/', a '\', ".."). False with the reason.
inline bool ToolSafeFileName(const std::string &name, std::string &why) {
    if (name.empty()) {
        why = "an empty name";
        return false;
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        why = "a name with a '/' or a '\\' would lead out of the folder";
        return false;
    }
    if (name.find("..") != std::string::npos) {
        why = "a name with \"..\" would lead out of the folder";
        return false;
    }
    return true;
}
