/*
 * Converts face graphs and animations between descriptions in memory and little-endian binary
 * files, and prints them as text. A read goes through three stages: the header is checked, the
 * payload is taken field by field by a reader that stops at its first fault, and the result is
 * checked as a whole; a failure at any stage leaves the output empty and a reason in `err`. A
 * write gathers the payload first and then puts the header in front, since the header holds the
 * payload's length. The order of graph nodes worked out here both proves that links form no cycle
 * and gives the kit its order of evaluation.
 */
#include "platform/facekit/FaceFxFiles.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

// Four bytes without a closing zero, so they are compared, appended and printed with an explicit
// length of 4.
const char kFkGraphMagic[4] = {'F', 'K', 'G', 'F'};
const char kFkAnimMagic[4] = {'F', 'K', 'A', 'N'};

namespace {

// Magic, version and payload length, 4 bytes each.
const size_t kHeaderSize = 12;

// The attribute has the compiler check the arguments against the format.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Text past 511 characters is cut.
std::string Format(const char *format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    return buf;
}

// The payload, read field by field; the first fault stops it and is kept.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : mData(data), mSize(size) {}
    bool Ok() const { return mErr.empty(); }
    const std::string &Error() const { return mErr; }
    // Cannot wrap below zero, because each read checks what is left before it moves mPos.
    size_t Left() const { return mSize - mPos; }
    // The first reason is kept, as later faults merely follow from it. Ok() tests for an empty
    // reason, so `why` must not be empty.
    void Fail(const std::string &why) {
        if (mErr.empty()) mErr = why;
    }

    uint32_t U32(const char *what) {
        if (!Need(4, what)) return 0;
        // Lowest byte first: 01 02 00 00 is 513. Each byte is widened before its shift, since a
        // byte of 0x80 or more shifted by 24 would not fit an int.
        uint32_t v = (uint32_t)mData[mPos] | (uint32_t)mData[mPos + 1] << 8 | (uint32_t)mData[mPos + 2] << 16 |
                     (uint32_t)mData[mPos + 3] << 24;
        mPos += 4;
        return v;
    }
    uint8_t Byte(const char *what) {
        if (!Need(1, what)) return 0;
        return mData[mPos++];
    }
    // NaN and infinities are refused here, so the comparisons in the checks and in curve sampling
    // work on ordinary numbers. After a fault the bits are 0 and so is the result.
    float Real(const char *what) {
        uint32_t bits = U32(what);
        float f;
        memcpy(&f, &bits, 4);
        if (Ok() && !std::isfinite(f)) Fail(Format("%s is not a finite number", what));
        return f;
    }
    std::string String(const char *what) {
        uint32_t n = U32(what);
        if (!Ok()) return std::string();
        // The length is compared with what is left before any byte is copied, so a wild length
        // cannot cause a huge allocation.
        if (n > Left()) {
            Fail(Format("%s of %u bytes runs past the payload", what, n));
            return std::string();
        }
        std::string s((const char *)mData + mPos, n);
        mPos += n;
        return s;
    }
    // A count of entries of at least `each` bytes that must fit in what is left.
    uint32_t Count(const char *what, size_t each) {
        uint32_t n = U32(what);
        // Multiplied in 64 bits: a count of 0x20000000 entries of 32 bytes is 2^34, which 32 bits
        // would wrap to 0 and let through. Refusing it here keeps a small file from asking for an
        // enormous loop.
        if (Ok() && (uint64_t)n * each > Left()) Fail(Format("%s %u runs past the payload", what, n));
        // 0 after a fault, so the caller's loop does not run.
        return Ok() ? n : 0;
    }

private:
    bool Need(size_t n, const char *what) {
        // After a fault nothing more is read, so callers may ask for several fields in a row and
        // test Ok() once.
        if (!Ok()) return false;
        if (Left() < n) {
            Fail(Format("%s runs past the payload", what));
            return false;
        }
        return true;
    }
    // Not owned: the bytes must outlive the reader.
    const uint8_t *mData;
    size_t mSize;
    size_t mPos = 0;
    std::string mErr;
};

class Writer {
public:
    void U32(uint32_t v) {
        // The shift binds before the mask. 513 goes out as 01 02 00 00, the order Reader::U32
        // takes.
        for (int i = 0; i < 4; i++) mOut.push_back((char)(v >> (8 * i) & 0xFF));
    }
    void Byte(int v) { mOut.push_back((char)v); }
    void Real(float f) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        U32(bits);
    }
    void String(const std::string &s) {
        U32((uint32_t)s.size());
        mOut += s;
    }
    // A second writer makes the header, so the payload stays as it was. An empty graph has a
    // payload of 8 bytes, its two counts, and makes a file of 20 bytes with 8 in the length field.
    std::string File(const char magic[4]) const {
        Writer w;
        w.mOut.append(magic, 4);
        w.U32(kFkVersion);
        w.U32((uint32_t)mOut.size());
        return w.mOut + mOut;
    }

private:
    std::string mOut;
};

// The payload after a header of `magic`; null with the fault.
const uint8_t *Payload(const uint8_t *data, size_t size, const char magic[4], const char *kind, size_t &length,
                       std::string &err) {
    // The size is tested first, so the header bytes read below exist and the subtraction of the
    // header size cannot wrap.
    if (size < kHeaderSize || memcmp(data, magic, 4) != 0) {
        err = Format("not a %s file (no \"%.4s\" header)", kind, magic);
        return nullptr;
    }
    uint32_t version = (uint32_t)data[4] | (uint32_t)data[5] << 8 | (uint32_t)data[6] << 16 | (uint32_t)data[7] << 24;
    uint32_t len = (uint32_t)data[8] | (uint32_t)data[9] << 8 | (uint32_t)data[10] << 16 | (uint32_t)data[11] << 24;
    if (version != kFkVersion) {
        err = Format("%s version %u is not %u", kind, version, kFkVersion);
        return nullptr;
    }
    // The length must match exactly, so both a file cut short and one with bytes added at the end
    // are refused.
    if (len != size - kHeaderSize) {
        err = Format("%s payload length %u is not the %zu bytes that follow the header", kind, len, size - kHeaderSize);
        return nullptr;
    }
    length = len;
    return data + kHeaderSize;
}

// Six significant digits, for reading and not for exact round trips: 1234567 prints as
// 1.23457e+06.
std::string Number(float f) { return Format("%g", f); }

// Names are words: the dump's lines split on spaces.
bool Word(const std::string &s) {
    if (s.empty()) return false;
    // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, pass; as signed values they
    // would count as below the space.
    for (unsigned char c : s)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

}

// Looks at the magic alone; version and length are left to Payload. 0 means neither kind.
char FkFileKind(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    if (memcmp(data, kFkGraphMagic, 4) == 0) return 'g';
    if (memcmp(data, kFkAnimMagic, 4) == 0) return 'a';
    return 0;
}

// Repeatedly takes a node with no unread inputs and releases the nodes it feeds. With nodes A, B,
// C and a link from C to A, A waits: B is taken, then C, then A, which gives 1, 2, 0. On false the
// order is incomplete and must not be used.
bool FkGraphOrder(const FkGraphDesc &graph, std::vector<size_t> &order) {
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < graph.nodes.size(); i++) index.emplace(graph.nodes[i].name, i);
    size_t n = graph.nodes.size();
    std::vector<int> inputs(n, 0);
    std::vector<std::vector<size_t>> outs(n);
    for (const FkLinkDesc &l : graph.links) {
        auto f = index.find(l.from), t = index.find(l.to);
        if (f == index.end() || t == index.end()) return false;
        outs[f->second].push_back(t->second);
        // Two links between the same nodes count twice here and are listed twice in `outs`, so the
        // count still comes down to 0.
        inputs[t->second]++;
    }
    // The lowest ready node first, so a graph without links keeps its node order.
    order.clear();
    std::vector<bool> done(n, false);
    for (size_t round = 0; round < n; round++) {
        size_t pick = n;
        for (size_t i = 0; i < n && pick == n; i++)
            if (!done[i] && inputs[i] == 0) pick = i;
        // Nodes remain but each waits for another, so the links form a cycle.
        if (pick == n) return false;
        done[pick] = true;
        order.push_back(pick);
        for (size_t t : outs[pick]) inputs[t]--;
    }
    return true;
}

// Stops at the first fault. The steps build on each other: the names gathered from the nodes serve
// to check the link ends, and the order is tried last.
bool FkCheckGraph(const FkGraphDesc &graph, std::string &err) {
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < graph.nodes.size(); i++) {
        const FkNodeDesc &n = graph.nodes[i];
        if (n.kind != 0 && n.kind != 1) {
            err = Format("node %zu has the kind %d (0 combiner, 1 bone pose)", i, n.kind);
            return false;
        }
        if (!Word(n.name)) {
            err = Format("node %zu has no name, or one with spaces or control characters", i);
            return false;
        }
        if (!index.emplace(n.name, i).second) {
            err = Format("node %zu \"%s\" repeats a name", i, n.name.c_str());
            return false;
        }
        // Written as a negation so that a NaN in a description built in memory is refused too.
        // Equal limits pass and pin the node to one value.
        if (!(n.min <= n.max)) {
            err = Format("node \"%s\" has its minimum %g above its maximum %g", n.name.c_str(), n.min, n.max);
            return false;
        }
        if (n.kind == 0 && !n.bones.empty()) {
            err = Format("combiner node \"%s\" has bones", n.name.c_str());
            return false;
        }
    }
    for (size_t i = 0; i < graph.links.size(); i++) {
        const FkLinkDesc &l = graph.links[i];
        for (const std::string *end : {&l.from, &l.to}) {
            if (!index.count(*end)) {
                err = Format("link %zu names the unknown node \"%s\"", i, end->c_str());
                return false;
            }
        }
        // The search for an order would refuse this as well, but could not say which link is at
        // fault.
        if (l.from == l.to) {
            err = Format("link %zu joins \"%s\" to itself", i, l.from.c_str());
            return false;
        }
    }
    std::vector<size_t> order;
    // Every link end is known by now, so a cycle is the one reason left for failure.
    if (!FkGraphOrder(graph, order)) {
        err = "the links form a cycle";
        return false;
    }
    return true;
}

// Curve nodes are checked as words only, not against a graph, as none is at hand; Tick passes over
// a curve whose node it does not find.
bool FkCheckAnim(const FkAnimDesc &anim, std::string &err) {
    if (!Word(anim.name)) {
        err = "the animation has no name, or one with spaces or control characters";
        return false;
    }
    if (!(anim.start <= anim.end)) {
        err = Format("animation \"%s\" starts at %g, after its end %g", anim.name.c_str(), anim.start, anim.end);
        return false;
    }
    for (size_t c = 0; c < anim.curves.size(); c++) {
        const FkCurveDesc &curve = anim.curves[c];
        if (!Word(curve.node)) {
            err = Format("curve %zu names no node, or one with spaces or control characters", c);
            return false;
        }
        if (curve.interp != 0 && curve.interp != 1) {
            err = Format("curve %zu \"%s\" has the interpolation %d (0 hold, 1 linear)", c, curve.node.c_str(),
                         curve.interp);
            return false;
        }
        for (size_t k = 1; k < curve.keys.size(); k++) {
            // Equal times pass, which allows a value to jump. Keys that go back in time would
            // break the binary search in FxAnimCurve::Evaluate.
            if (curve.keys[k].time < curve.keys[k - 1].time) {
                err = Format("curve %zu \"%s\": key %zu at %g falls before the key before it at %g", c,
                             curve.node.c_str(), k, curve.keys[k].time, curve.keys[k - 1].time);
                return false;
            }
        }
    }
    return true;
}

bool FkReadGraph(const uint8_t *data, size_t size, FkGraphDesc &out, std::string &err) {
    out = FkGraphDesc();
    size_t length = 0;
    const uint8_t *payload = Payload(data, size, kFkGraphMagic, "face graph", length, err);
    if (!payload) return false;
    Reader r(payload, length);
    // A node is at least its kind, a name length and two reals; a bone a name length and seven
    // reals; a link two name lengths and two reals.
    uint32_t nodes = r.Count("node count", 13);
    for (uint32_t i = 0; i < nodes && r.Ok(); i++) {
        FkNodeDesc n;
        n.kind = r.Byte("node kind");
        n.name = r.String("node name");
        n.min = r.Real("node minimum");
        n.max = r.Real("node maximum");
        // Only a bone pose carries a bone count. A kind other than 0 or 1 is read as if it had no
        // bones, and FkCheckGraph then refuses it unless the reader has failed already.
        if (r.Ok() && n.kind == 1) {
            uint32_t bones = r.Count("bone count", 32);
            for (uint32_t b = 0; b < bones && r.Ok(); b++) {
                FkBoneDesc bone;
                bone.name = r.String("bone name");
                for (float &f : bone.pos) f = r.Real("bone position");
                for (float &f : bone.rot) f = r.Real("bone rotation");
                n.bones.push_back(bone);
            }
        }
        out.nodes.push_back(n);
    }
    uint32_t links = r.Count("link count", 16);
    for (uint32_t i = 0; i < links && r.Ok(); i++) {
        FkLinkDesc l;
        l.from = r.String("link source");
        l.to = r.String("link target");
        l.slope = r.Real("link slope");
        l.offset = r.Real("link offset");
        out.links.push_back(l);
    }
    // The payload must be used up exactly; bytes left over mean that the counts and the content
    // disagree.
    if (r.Ok() && r.Left()) r.Fail(Format("%zu bytes follow the links", r.Left()));
    if (!r.Ok()) {
        err = "face graph: " + r.Error();
        // Entries read before the fault are dropped, so a caller never sees half a graph.
        out = FkGraphDesc();
        return false;
    }
    if (!FkCheckGraph(out, err)) {
        err = "face graph: " + err;
        out = FkGraphDesc();
        return false;
    }
    return true;
}

bool FkReadAnim(const uint8_t *data, size_t size, FkAnimDesc &out, std::string &err) {
    out = FkAnimDesc();
    size_t length = 0;
    const uint8_t *payload = Payload(data, size, kFkAnimMagic, "animation", length, err);
    if (!payload) return false;
    Reader r(payload, length);
    out.name = r.String("animation name");
    out.start = r.Real("animation start");
    out.end = r.Real("animation end");
    // A curve takes at least 9 bytes: 4 for the name's length, 1 for the interpolation and 4 for
    // the key count.
    uint32_t curves = r.Count("curve count", 9);
    for (uint32_t c = 0; c < curves && r.Ok(); c++) {
        FkCurveDesc curve;
        curve.node = r.String("curve node");
        curve.interp = r.Byte("curve interpolation");
        // A key is two reals, 8 bytes.
        uint32_t keys = r.Count("key count", 8);
        for (uint32_t k = 0; k < keys && r.Ok(); k++) {
            FkKeyDesc key;
            key.time = r.Real("key time");
            key.value = r.Real("key value");
            curve.keys.push_back(key);
        }
        out.curves.push_back(curve);
    }
    if (r.Ok() && r.Left()) r.Fail(Format("%zu bytes follow the curves", r.Left()));
    if (!r.Ok()) {
        err = "animation: " + r.Error();
        out = FkAnimDesc();
        return false;
    }
    if (!FkCheckAnim(out, err)) {
        err = "animation: " + err;
        out = FkAnimDesc();
        return false;
    }
    return true;
}

// Writes what it is given without checking it, so run FkCheckGraph first if the file must be
// readable. The order of fields has to match FkReadGraph.
std::string FkWriteGraph(const FkGraphDesc &graph) {
    Writer w;
    w.U32((uint32_t)graph.nodes.size());
    for (const FkNodeDesc &n : graph.nodes) {
        w.Byte(n.kind);
        w.String(n.name);
        w.Real(n.min);
        w.Real(n.max);
        // A combiner gets no bone count, not even 0, because the reader expects the next node
        // there. A combiner named "jaw" takes 1 + 4 + 3 + 4 + 4 = 16 bytes.
        if (n.kind != 1) continue;
        w.U32((uint32_t)n.bones.size());
        for (const FkBoneDesc &b : n.bones) {
            w.String(b.name);
            for (float f : b.pos) w.Real(f);
            for (float f : b.rot) w.Real(f);
        }
    }
    w.U32((uint32_t)graph.links.size());
    for (const FkLinkDesc &l : graph.links) {
        w.String(l.from);
        w.String(l.to);
        w.Real(l.slope);
        w.Real(l.offset);
    }
    return w.File(kFkGraphMagic);
}

// The fields must keep the order FkReadAnim takes them in; as with graphs, nothing is checked
// here.
std::string FkWriteAnim(const FkAnimDesc &anim) {
    Writer w;
    w.String(anim.name);
    w.Real(anim.start);
    w.Real(anim.end);
    w.U32((uint32_t)anim.curves.size());
    for (const FkCurveDesc &c : anim.curves) {
        w.String(c.node);
        w.Byte(c.interp);
        w.U32((uint32_t)c.keys.size());
        for (const FkKeyDesc &k : c.keys) {
            w.Real(k.time);
            w.Real(k.value);
        }
    }
    return w.File(kFkAnimMagic);
}

// One line per node, then one per link. Fields are split by spaces, which works because the checks
// allow no spaces in names. Bones are left out.
std::string FkDumpGraph(const FkGraphDesc &graph) {
    std::string out = Format("graph nodes %zu links %zu\n", graph.nodes.size(), graph.links.size());
    for (size_t i = 0; i < graph.nodes.size(); i++) {
        const FkNodeDesc &n = graph.nodes[i];
        // The strings from Number live until the whole statement ends, so their pointers hold
        // while Format runs.
        out += Format("node %zu %s %s %s %s\n", i, n.kind == 1 ? "bone_pose" : "combiner", n.name.c_str(),
                      Number(n.min).c_str(), Number(n.max).c_str());
    }
    for (const FkLinkDesc &l : graph.links)
        out += Format("link %s %s %s %s\n", l.from.c_str(), l.to.c_str(), Number(l.slope).c_str(),
                      Number(l.offset).c_str());
    return out;
}

std::string FkDumpAnim(const FkAnimDesc &anim) {
    std::string out = Format("anim %s %s %s curves %zu\n", anim.name.c_str(), Number(anim.start).c_str(),
                             Number(anim.end).c_str(), anim.curves.size());
    for (const FkCurveDesc &c : anim.curves) {
        out += Format("curve %s %s keys %zu\n", c.node.c_str(), c.interp == 1 ? "linear" : "hold", c.keys.size());
        // Key lines carry no curve name: they belong to the curve line above them, whose count
        // tells how many follow.
        for (const FkKeyDesc &k : c.keys) out += Format("key %s %s\n", Number(k.time).c_str(), Number(k.value).c_str());
    }
    return out;
}
