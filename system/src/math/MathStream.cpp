// Stream records of the math value types: fields in order, each float through the endian-aware
// write; no tag, no count, and never the fourth word of a row.
#include "math/Color.h"
#include "math/Geo.h"
#include "math/Mtx.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "utl/BinStream.h"

// Each writer has a reader beside it that takes the fields in the same order; changing one alone
// would shift everything read after it.
BinStream &operator<<(BinStream &bs, const Vector2 &v) { return bs << v.x << v.y; }
BinStream &operator>>(BinStream &bs, Vector2 &v) { return bs >> v.x >> v.y; }
BinStream &operator<<(BinStream &bs, const Vector3 &v) { return bs << v.x << v.y << v.z; }
BinStream &operator>>(BinStream &bs, Vector3 &v) { return bs >> v.x >> v.y >> v.z; }
// w goes last, and the reader stores the four values as they come without normalising them.
BinStream &operator<<(BinStream &bs, const Orv::Quat &q) { return bs << q.x << q.y << q.z << q.w; }
BinStream &operator>>(BinStream &bs, Orv::Quat &q) { return bs >> q.x >> q.y >> q.z >> q.w; }
// Rows go through the Vector3 operators, so a matrix is nine floats in the stream though it holds
// twelve in memory.
BinStream &operator<<(BinStream &bs, const Orv::Matrix3 &m) { return bs << m.x << m.y << m.z; }
BinStream &operator>>(BinStream &bs, Orv::Matrix3 &m) { return bs >> m.x >> m.y >> m.z; }
// Twelve floats: the three matrix rows, then the translation.
BinStream &operator<<(BinStream &bs, const Transform &t) { return bs << t.m << t.v; }
BinStream &operator>>(BinStream &bs, Transform &t) { return bs >> t.m >> t.v; }
BinStream &operator<<(BinStream &bs, const Orv::Color &c) { return bs << c.r << c.g << c.b << c.a; }
BinStream &operator>>(BinStream &bs, Orv::Color &c) { return bs >> c.r >> c.g >> c.b >> c.a; }
// The coefficients are read back unscaled, so a plane whose normal is not unit length stays that
// way.
BinStream &operator<<(BinStream &bs, const Plane &p) { return bs << p.a << p.b << p.c << p.d; }
BinStream &operator>>(BinStream &bs, Plane &p) { return bs >> p.a >> p.b >> p.c >> p.d; }
BinStream &operator<<(BinStream &bs, const Sphere &s) { return bs << s.center << s.radius; }
BinStream &operator>>(BinStream &bs, Sphere &s) { return bs >> s.center >> s.radius; }
