/*
 * Builds, at the first call, one shared text stream that prints through DebugPrint.
 */
#include "utl/DebugStream.h"
#include "utl/Fail.h"

namespace {

class DebugText : public TextStream {
public:
    void Print(const char *str) override { DebugPrint(str); }
};

} // namespace

TextStream &DebugStream() {
    static DebugText sText;
    return sText;
}
