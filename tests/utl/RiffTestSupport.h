#pragma once
// Builds RIFF bytes for the chunk and WAVE tests.
#include "utl/MemStream.h"
#include <cstdint>
#include <string>
#include <vector>

typedef std::string Bytes;

inline Bytes Le32(int32_t v) {
    Bytes b(4, 0);
    for (int i = 0; i < 4; i++) b[i] = (char)((uint32_t)v >> (8 * i));
    return b;
}

inline Bytes Le16(int v) {
    Bytes b(2, 0);
    b[0] = (char)v;
    b[1] = (char)(v >> 8);
    return b;
}

// A plain chunk, padded to an even length unless told not to.
inline Bytes Chunk(const char *id, const Bytes &body, bool pad = true) {
    Bytes b = Bytes(id, 4) + Le32((int)body.size()) + body;
    if (pad && body.size() % 2) b += '\0';
    return b;
}

// A chunk with a made-up length field.
inline Bytes ChunkWithLength(const char *id, int length, const Bytes &body) {
    return Bytes(id, 4) + Le32(length) + body;
}

inline Bytes List(const char *kind, const char *form, const Bytes &body) {
    return Bytes(kind, 4) + Le32((int)body.size() + 4) + Bytes(form, 4) + body;
}

inline Bytes Fmt(int tag, int channels, int rate, int blockAlign, int bits) {
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) + Le16(blockAlign) +
                             Le16(bits));
}

struct Cue {
    int id;
    int position;
};

inline Bytes CueChunk(const std::vector<Cue> &cues) {
    Bytes body = Le32((int)cues.size());
    for (const Cue &c : cues) body += Le32(c.id) + Le32(c.position) + "data" + Le32(0) + Le32(0) + Le32(c.position);
    return Chunk("cue ", body);
}

inline Bytes Label(int id, const std::string &text) { return Chunk("labl", Le32(id) + text + '\0'); }

inline Bytes Wave(const Bytes &body) { return List("RIFF", "WAVE", body); }

// A stream holding the bytes, positioned at the start.
class ByteStream : public MemStream {
public:
    explicit ByteStream(const Bytes &b) {
        Write(b.data(), (int)b.size());
        Seek(0, kSeekBegin);
    }
};
