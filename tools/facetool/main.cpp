// The facial kit's content tool.
//   facetool graph DESC.dta OUT.fac
// writes the face graph a description gives: (nodes (NAME combiner|bone_pose MIN MAX) ...) and
// (links (FROM TO SLOPE OFFSET) ...).
//   facetool voc SONG.mid OUT.voc [-phonemes FILE]
// writes the lip-sync animation of a song's "PART VOCALS": each sung note's lyric syllable
// becomes a leading consonant and a vowel by the phoneme table (default data/char/face/
// phonemes.dta); the vowel's viseme ramps in over 60 ms from the note's start, holds, and falls
// over 80 ms after its end; a leading consonant's viseme peaks 40 ms before the note. The
// animation is named after OUT and spans its first to its last key, in song seconds.
//   facetool dump FILE
// prints a face graph ("graph nodes N links L", "node I KIND NAME MIN MAX", "link FROM TO SLOPE
// OFFSET") or an animation ("anim NAME START END curves C", "curve NODE INTERP keys K",
// "key T V"). A file the kit's reader refuses ends with status 1 and the reader's message.
#include "FaceVoc.h"
#include "common/MidiPart.h"
#include "common/ToolArgs.h"
#include "common/ToolData.h"
#include "common/ToolStart.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/Debug.h"
#include "platform/facekit/FaceFxFiles.h"
#include "platform/host/HostSafeFile.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "facetool graph DESC.dta OUT.fac\n"
                      "facetool voc SONG.mid OUT.voc [-phonemes FILE]\n"
                      "facetool dump FILE\n";

bool Write(const char *path, const std::string &bytes) {
    std::string why;
    if (!HostMakeFolderOf(path, why)) {
        fprintf(stderr, "facetool: can't write %s: %s\n", path, why.c_str());
        return false;
    }
    HostSafeFile f;
    if (!f.Open(path) || !f.Write(bytes.data(), bytes.size()) || !f.Commit(false)) {
        fprintf(stderr, "facetool: can't write %s: %s\n", path, strerror(errno));
        return false;
    }
    return true;
}

bool ReadBytes(const char *path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "facetool: cannot open %s: %s\n", path, strerror(errno));
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The description's graph, or false after saying why.
bool ReadDesc(const char *file, FkGraphDesc &graph) {
    DataArray *desc = nullptr;
    std::string err;
    bool ok = DebugTry(
        [&] {
            desc = DataReadFile(file);
            if (!desc) ORV_FAIL("cannot read %s", file);
            if (desc->Size() < 1 || desc->Type(0) != kDataArray) ORV_FAIL("no (face_graph ...) in the file");
            DataArray *root = desc->Array(0);
            DataArray *nodes = root->FindArray("nodes", true);
            for (int i = 1; i < nodes->Size(); i++) {
                DataArray *n = nodes->Array(i);
                FkNodeDesc node;
                node.name = n->Sym(0).Str();
                const char *kind = n->Sym(1).Str();
                if (strcmp(kind, "combiner") == 0) node.kind = 0;
                else if (strcmp(kind, "bone_pose") == 0) node.kind = 1;
                else ORV_FAIL("node %s: the kind %s is neither combiner nor bone_pose", node.name.c_str(), kind);
                node.min = n->Float(2);
                node.max = n->Float(3);
                graph.nodes.push_back(node);
            }
            DataArray *links = root->FindArray("links", false);
            for (int i = 1; links && i < links->Size(); i++) {
                DataArray *l = links->Array(i);
                graph.links.push_back({l->Sym(0).Str(), l->Sym(1).Str(), l->Float(2), l->Float(3)});
            }
        },
        &err);
    if (desc) desc->Release();
    if (ok && !FkCheckGraph(graph, err)) ok = false;
    if (!ok) fprintf(stderr, "facetool: %s: %s\n", file, err.c_str());
    return ok;
}

int Graph(const char *desc, const char *out) {
    FkGraphDesc graph;
    if (!ReadDesc(desc, graph)) return 1;
    return Write(out, FkWriteGraph(graph)) ? 0 : 1;
}

int Voc(const char *song, const char *out, const char *phonemes) {
    std::string table = phonemes ? phonemes : std::string(ToolProjectDataDir()) + "/char/face/phonemes.dta";
    FacePhonemes ph;
    std::string err;
    if (!ph.Read(table.c_str(), err)) {
        fprintf(stderr, "facetool: %s: %s\n", table.c_str(), err.c_str());
        return 1;
    }
    SongData *data = LoadMidiPart(song, "vocals", 1, err);
    if (!data) {
        fprintf(stderr, "facetool: %s\n", err.c_str());
        return 1;
    }
    std::vector<FaceSungNote> notes = FaceSungNotes(*data);
    delete data;
    // The animation's name is the file's, without folder and extension.
    std::string name = out;
    if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    FkAnimDesc anim;
    if (!FaceVocAnim(notes, ph, name, anim, err)) {
        fprintf(stderr, "facetool: %s: %s\n", song, err.c_str());
        return 1;
    }
    return Write(out, FkWriteAnim(anim)) ? 0 : 1;
}

int Dump(const char *file) {
    std::string bytes, err;
    if (!ReadBytes(file, bytes)) return 1;
    const uint8_t *data = (const uint8_t *)bytes.data();
    if (FkFileKind(data, bytes.size()) == 'a') {
        FkAnimDesc anim;
        if (!FkReadAnim(data, bytes.size(), anim, err)) {
            fprintf(stderr, "facetool: %s: %s\n", file, err.c_str());
            return 1;
        }
        fputs(FkDumpAnim(anim).c_str(), stdout);
        return 0;
    }
    FkGraphDesc graph;
    if (!FkReadGraph(data, bytes.size(), graph, err)) {
        fprintf(stderr, "facetool: %s: %s\n", file, err.c_str());
        return 1;
    }
    fputs(FkDumpGraph(graph).c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<const char *> words;
    const char *phonemes = nullptr;
    ToolArgs args("facetool", kUsage);
    args.Words(words, "COMMAND FILE", 2, 3);
    args.Text("--phonemes|-phonemes", phonemes);
    if (int code = args.Run(argc, argv); code >= 0) return code;
    std::string cmd = words[0];
    size_t need = cmd == "dump" ? 2 : 3;
    if (cmd != "graph" && cmd != "voc" && cmd != "dump") return args.Refuse("no command " + cmd);
    if (words.size() != need) return args.Refuse(cmd + (need == 2 ? " takes one file" : " takes two files"));
    if (phonemes && cmd != "voc") return args.Refuse("-phonemes is for voc");
    ToolStart(argv[0]);
    try {
        if (cmd == "graph") return Graph(words[1], words[2]);
        if (cmd == "voc") return Voc(words[1], words[2], phonemes);
        return Dump(words[1]);
    } catch (const DebugExit &e) {
        return e.Code() ? e.Code() : 1;
    }
}
