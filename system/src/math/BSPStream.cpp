// Stream record of a BSP tree: pre-order, a byte 1 and the plane per node, a byte 0 per null.
#include "math/BSP.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/BinStream.h"

BinStream &operator<<(BinStream &bs, const BSPNode *tree) {
    if (!tree) {
        bs << (unsigned char)0;
        return bs;
    }
    bs << (unsigned char)1 << tree->plane;
    bs << tree->front << tree->back;
    return bs;
}

namespace {
// False with err set when the record is corrupt; out holds what was read so far.
bool ReadTree(BinStream &bs, BSPNode *&out, int level, const char *&err) {
    out = nullptr;
    unsigned char flag = 0;
    bs >> flag;
    if (bs.Fail()) {
        err = "stream ended";
        return false;
    }
    if (flag == 0) return true;
    if (flag != 1) {
        err = "bad node marker";
        return false;
    }
    if (level > kBSPMaxLevels) {
        err = "too many levels";
        return false;
    }
    BSPNode *node = new BSPNode;
    out = node;
    bs >> node->plane;
    if (bs.Fail()) {
        err = "stream ended";
        return false;
    }
    return ReadTree(bs, node->front, level + 1, err) && ReadTree(bs, node->back, level + 1, err);
}
}

BinStream &operator>>(BinStream &bs, BSPNode *&tree) {
    BSPNode *read = nullptr;
    const char *err = "";
    if (ReadTree(bs, read, 1, err)) {
        tree = read;
        return bs;
    }
    delete read;
    tree = nullptr;
    DebugFail(MakeString("%s: corrupt BSP tree (%s)", bs.Name(), err));
    return bs;
}
