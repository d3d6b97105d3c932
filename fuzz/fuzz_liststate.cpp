// Drives a list's state with any bytes: scrolls both ways, selections, row counts, display
// rows, circularity, speeds, rows made inactive and active, and polls on a clock that moves on.
// Every operation must end (a scan over inactive rows too) and leave the window and the
// selection on rows that exist.
#include "FuzzSupport.h"
#include "ui/ListProvider.h"
#include "ui/ListState.h"
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class Rows : public ListProvider {
public:
    const char *Text(int, int, int) const override { return ""; }
    RndMat *Mat(int, int, int) const override { return nullptr; }
    int NumData() const override { return mNum; }
    bool IsActive(int data) const override { return data < 0 || data >= 64 || !mInactive[data]; }
    int mNum = 10;
    std::bitset<64> mInactive;
};

// Within 0 to n - 1, or 0 without rows.
bool InRange(int i, int n) { return n <= 0 ? i == 0 : i >= 0 && i < n; }

void Check(const ListState &s, int n) {
    bool ok = InRange(s.Selected(), n) && InRange(s.FirstShowing(), n) && InRange(s.Target(), n) &&
              InRange(s.SelectedData(), n) && s.SelectedDisplay() >= 0;
    if (!ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(false), true);
    (void)sInit;
    Rows rows;
    ListState s(&rows);
    float now = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint8_t op = data[i], arg = data[i + 1];
        fuzz::Run([&] {
            switch (op % 10) {
            case 0: s.Scroll(1); break;
            case 1: s.Scroll(-1); break;
            case 2: s.SetSelected((int)arg - 128); break;
            case 3:
                rows.mNum = arg % 40;
                s.SetSelected(s.Selected());
                break;
            case 4: s.SetNumDisplay((int)arg % 12 - 1, arg & 0x80); break;
            case 5: s.SetCircular(arg & 1, arg & 2); break;
            case 6: s.SetSpeed(((int)arg - 32) / 64.0f); break;
            case 7: rows.mInactive.flip(arg % 64); break;
            case 8: rows.mInactive = arg & 1 ? std::bitset<64>().set() : std::bitset<64>(); break;
            default:
                now += arg / 100.0f;
                s.Poll(now);
                break;
            }
        });
        // Row counts change under the state as a provider's may; it holds once it is told.
        if (op % 10 != 7 && op % 10 != 8) Check(s, rows.mNum);
    }
    return 0;
}
