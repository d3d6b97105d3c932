#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The facial kit's two files, for the kit itself and for the tools that make and show them.
// Both are little-endian: a four-byte magic, a uint32 version (1), a uint32 payload length that
// is exactly the rest of the file, then the payload. A string is a uint32 length and its bytes;
// a real is an IEEE float, finite.
//   face graph "FKGF": uint32 node count; per node a byte kind (0 combiner, 1 bone pose), name,
//     minimum, maximum (minimum <= maximum), and for a bone-pose node a uint32 bone count and per
//     bone its name, position x y z and rotation w x y z; then a uint32 link count and per link
//     the names of its source and target nodes, slope and offset.
//   animation "FKAN": name, start and end in song seconds (start <= end), uint32 curve count;
//     per curve the name of its node, a byte interpolation (0 hold, 1 linear), uint32 key count
//     and per key its time (never below the key before) and value.
// Node names are not empty and not repeated; a link joins two different nodes of the graph and
// links never form a cycle.

struct FkBoneDesc {
    std::string name;
    float pos[3] = {0, 0, 0};
    float rot[4] = {1, 0, 0, 0};
};

struct FkNodeDesc {
    int kind = 0;
    std::string name;
    float min = 0;
    float max = 1;
    std::vector<FkBoneDesc> bones;
};

struct FkLinkDesc {
    std::string from;
    std::string to;
    float slope = 1;
    float offset = 0;
};

struct FkGraphDesc {
    std::vector<FkNodeDesc> nodes;
    std::vector<FkLinkDesc> links;
};

struct FkKeyDesc {
    float time;
    float value;
};

struct FkCurveDesc {
    std::string node;
    int interp = 0;
    std::vector<FkKeyDesc> keys;
};

struct FkAnimDesc {
    std::string name;
    float start = 0;
    float end = 0;
    std::vector<FkCurveDesc> curves;
};

extern const char kFkGraphMagic[4];
extern const char kFkAnimMagic[4];
const uint32_t kFkVersion = 1;

// Which file the bytes say they are: 'g' a face graph, 'a' an animation, 0 neither.
char FkFileKind(const uint8_t *data, size_t size);

// False with the reader's message (which names the file's fault) when the bytes are refused.
bool FkReadGraph(const uint8_t *data, size_t size, FkGraphDesc &out, std::string &err);
bool FkReadAnim(const uint8_t *data, size_t size, FkAnimDesc &out, std::string &err);
// Checks what the readers check; false with the same messages.
bool FkCheckGraph(const FkGraphDesc &graph, std::string &err);
bool FkCheckAnim(const FkAnimDesc &anim, std::string &err);
// The graph's node indices, each after the sources of its links; false on a cycle.
bool FkGraphOrder(const FkGraphDesc &graph, std::vector<size_t> &order);

std::string FkWriteGraph(const FkGraphDesc &graph);
std::string FkWriteAnim(const FkAnimDesc &anim);

// The dump lines facetool prints.
std::string FkDumpGraph(const FkGraphDesc &graph);
std::string FkDumpAnim(const FkAnimDesc &anim);
