#pragma once
// How the tools read a song file without the game's song list: every "PART X" track of the
// file is the instrument "x" (X lower-cased, up to its first space), "drums" drum-style and
// "vocals" vocal-style.
#include "obj/Data.h"
#include "utl/Symbol.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

inline const char kPartDrumStyle[] = "drums";
inline const char kPartVocalStyle[] = "vocals";

inline std::string LowerCase(const char *s) {
    std::string out(s);
    for (char &c : out) c = (char)tolower((unsigned char)c);
    return out;
}

// Whether a part asked for by a user is `name` (a part or an instrument): in any case, and
// "drum" for "drums", so every tool names a part the same way.
inline bool PartNameMatches(const char *asked, const char *name) {
    std::string a = LowerCase(asked), n = LowerCase(name);
    if (a == "drum") a = "drums";
    if (n == "drum") n = "drums";
    return !a.empty() && a == n;
}

// The part names (X) of the file's "PART X" tracks, each once, in file order.
inline std::vector<Symbol> SongParts(const std::vector<Symbol> &trackNames) {
    std::vector<Symbol> parts;
    for (Symbol n : trackNames) {
        const char *t = n.Str();
        if (strncmp(t, "PART", 4) != 0 || strlen(t) <= 5) continue;
        std::string part(t + 5);
        part = part.substr(0, part.find(' '));
        Symbol sym(part.c_str());
        if (!sym.Null() && std::find(parts.begin(), parts.end(), sym) == parts.end()) parts.push_back(sym);
    }
    return parts;
}

// The instrument a part is played as.
inline Symbol PartInstrument(Symbol part) { return Symbol(LowerCase(part.Str()).c_str()); }

// (track_mapping (X x) ...): built node by node, since a part name may hold anything but a
// space. The caller owns the array.
inline DataArray *PartTrackMapping(const std::vector<Symbol> &parts) {
    DataArray *mapping = new DataArray((int)parts.size() + 1);
    mapping->Node(0) = DataNode(Symbol("track_mapping"));
    for (size_t i = 0; i < parts.size(); i++) {
        DataArray *entry = new DataArray(2);
        entry->Node(0) = DataNode(parts[i]);
        entry->Node(1) = DataNode(PartInstrument(parts[i]));
        mapping->Node((int)i + 1) = DataNode(entry, kDataArray);
        entry->Release();
    }
    return mapping;
}
