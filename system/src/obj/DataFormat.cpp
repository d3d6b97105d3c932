// The formatter's script arguments, beside the data they format: MakeString takes them in any
// library that has them.
#include "utl/MakeString.h"
#include "obj/Data.h"
#include "utl/Fail.h"
#include "utl/Str.h"

FormatString &FormatString::operator<<(DataArray *arr) {
    String text;
    text << (const DataArray *)arr;
    return *this << text;
}

FormatString &FormatString::operator<<(const DataNode &node) {
    switch (mType) {
    case kInt: return *this << node.LiteralInt();
    case kFloat: return *this << node.LiteralFloat();
    case kStr: return *this << node.LiteralStr();
    default: {
        char save = *mFmtEnd;
        *mFmtEnd = 0;
        DebugFail(MakeString("FormatString: Couldn't convert DataNode to '%s'", mFmt));
        *mFmtEnd = save;
        return *this;
    }
    }
}
