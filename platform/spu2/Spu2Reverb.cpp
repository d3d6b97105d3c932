/*
 * Runs the effect one sample at a time over delay lines kept in sound RAM. The setters store
 * parameters and have Layout place the lines whenever mode, delay or area changes. Process reads
 * each line's oldest word, mixes in the input and writes the newest, then moves one cursor that
 * all the lines share. It also counts silent samples, from which Quiet tells that the whole area
 * has gone to zero.
 */
#include "platform/spu2/Spu2Reverb.h"
#include <algorithm>

namespace {

const int kAreaBytes[kSpu2FxModes] = {0x80,   0x26c0, 0x1f40,  0x4840,  0x6fe0,
                                      0xade0, 0xf6c0, 0x18040, 0x18040, 0x3c00};
// Comb and all-pass lengths of the left side, in proportion; the right side's are longer by
// kSpread, so the sides decorrelate.
const int kCombs[4] = {1116, 1188, 1277, 1356};
const int kAllpasses[2] = {556, 441};
const int kSpread = 23;
// The sum of all twelve proportions, 12006, so the scaled lengths together never exceed the usable
// words.
const int kProportionTotal = 2 * (1116 + 1188 + 1277 + 1356 + 556 + 441) + 6 * kSpread;
// Comb feedback and damping (Q15) of the room modes, by mode.
const int kRoomFeedback[kSpu2FxModes] = {0, 23000, 23600, 24900, 26200, 27500, 28800, 0, 0, 30000};
const int kRoomDamp[kSpu2FxModes] = {0, 9800, 8200, 8200, 6600, 6600, 4900, 0, 0, 1600};
const uint32_t kMinWords = 64;

// a x c / 32768, rounded towards zero.
inline int MulQ15(int a, int c) { return (int)(((int64_t)a * c) / 32768); }

inline int Clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

} // namespace

int Spu2EffectAreaBytes(int mode) { return mode >= 0 && mode < kSpu2FxModes ? kAreaBytes[mode] : 0; }

void Spu2Reverb::SetMode(int mode) {
    mMode = mode >= 0 && mode < kSpu2FxModes ? mode : kSpu2FxOff;
    Layout();
}

void Spu2Reverb::SetDelay(int delay) {
    mDelay = std::min(std::max(delay, 0), 127);
    Layout();
}

bool Spu2Reverb::Quiet() const {
    return mMode == kSpu2FxOff || mWords < kMinWords || mQuiet > (int)mWords;
}

// Feedback does not affect line lengths, so no new layout is needed.
void Spu2Reverb::SetFeedback(int feedback) { mFeedback = std::min(std::max(feedback, 0), 127); }

void Spu2Reverb::SetArea(uint32_t start, uint32_t end) {
    start &= ~1u;
    mStart = start;
    // The end byte belongs to the area: 0x1000 to 0x1fff gives 0x800 words. The cursor must then
    // lie below the new size, as Wrap and the step in Process rely on it.
    mWords = end > start ? (end + 1 - start) / 2 : 0;
    if (mCur >= mWords) mCur = 0;
    Layout();
}

void Spu2Reverb::Reset() {
    // Sound RAM is left as it is, so the silence count starts again from 0 and needs a whole pass
    // before Quiet can hold.
    mCur = 0;
    std::fill(mDamp, mDamp + 8, 0);
    mQuiet = 0;
}

void Spu2Reverb::Layout() {
    for (Line &l : mLines) l = Line{0, 1};
    if (mMode == kSpu2FxOff || mWords < kMinWords) return;
    // Each room line takes one word more than its length, twelve in all, which the 16 words held
    // back cover.
    uint32_t usable = mWords - 16;
    if (mMode == kSpu2FxEcho || mMode == kSpu2FxDelay) {
        uint32_t half = usable / 2;
        // Delay 127 gives half - 1 words and delay 0 gives one, so the left line ends before the
        // right one starts.
        uint32_t length = std::max<uint32_t>(1, (uint32_t)((uint64_t)(half - 1) * mDelay / 127));
        mLines[0] = Line{0, length};
        mLines[1] = Line{half, length};
        return;
    }
    uint32_t at = 0;
    auto add = [&](int index, int proportion) {
        uint32_t length = std::max<uint32_t>(1, (uint32_t)((uint64_t)usable * proportion / kProportionTotal));
        mLines[index] = Line{at, length};
        at += length + 1;
    };
    for (int side = 0; side < 2; side++) {
        for (int i = 0; i < 4; i++) add(side * 4 + i, kCombs[i] + side * kSpread);
        for (int i = 0; i < 2; i++) add(8 + side * 2 + i, kAllpasses[i] + side * kSpread);
    }
    mGain = kRoomFeedback[mMode];
    mDampCoef = kRoomDamp[mMode];
}

// Within [0, mWords): the lines lie inside the area, so one turn round it is the most to take off.
inline uint32_t Spu2Reverb::Wrap(uint32_t word) const {
    while (word >= mWords) word -= mWords;
    return word;
}

int Spu2Reverb::Read(const uint8_t *ram, const Line &line) const {
    uint32_t a = mStart + 2 * Wrap(mCur + line.start);
    return (int16_t)(ram[a] | ram[a + 1] << 8);
}

void Spu2Reverb::Write(uint8_t *ram, const Line &line, int value) {
    value = Clamp16(value);
    mWritten = mWritten || value != 0;
    // The cursor moves one word a sample, so this value comes up for reading `length` samples
    // later.
    uint32_t a = mStart + 2 * Wrap(mCur + line.start + line.length);
    ram[a] = (uint8_t)value;
    ram[a + 1] = (uint8_t)(value >> 8);
}

void Spu2Reverb::Process(uint8_t *ram, int inL, int inR, int &outL, int &outR) {
    outL = outR = 0;
    if (mMode == kSpu2FxOff || mWords < kMinWords) {
        // Just past a whole pass, the count at which Quiet holds.
        mQuiet = mWords + 1;
        return;
    }
    mWritten = false;
    if (mMode == kSpu2FxEcho || mMode == kSpu2FxDelay) {
        // Feedback 64 becomes 16384, which halves each repeat; the highest, 127, stays below one,
        // so repeats fade.
        int fb = mFeedback * 256;
        int l = Read(ram, mLines[0]);
        int r = Read(ram, mLines[1]);
        bool cross = mMode == kSpu2FxEcho;
        Write(ram, mLines[0], inL + MulQ15(cross ? r : l, fb));
        Write(ram, mLines[1], inR + MulQ15(cross ? l : r, fb));
        outL = l;
        outR = r;
    } else {
        int in[2] = {inL / 8, inR / 8};
        int out[2];
        for (int side = 0; side < 2; side++) {
            int sum = 0;
            for (int i = 0; i < 4; i++) {
                int k = side * 4 + i;
                int y = Read(ram, mLines[k]);
                // A one-pole low-pass in the feedback path: with a coefficient of 9800, a state of
                // 1000 and a silent line, 299 is left.
                mDamp[k] = y + MulQ15(mDamp[k] - y, mDampCoef);
                // The state counts as activity too, since a small one can round to zero in RAM: 1
                // x 23000 / 32768 writes 0.
                mWritten = mWritten || mDamp[k] != 0;
                Write(ram, mLines[k], in[side] + MulQ15(mDamp[k], mGain));
                sum += y;
            }
            int x = sum / 2;
            for (int i = 0; i < 2; i++) {
                const Line &line = mLines[8 + side * 2 + i];
                int b = Read(ram, line);
                // An all-pass: half the delayed word is fed back and the input is subtracted from
                // the output, which spreads echoes out in time.
                Write(ram, line, x + b / 2);
                x = b - x;
            }
            out[side] = Clamp16(x);
        }
        outL = out[0];
        outR = out[1];
    }
    mCur = mCur + 1 == mWords ? 0 : mCur + 1;
    bool silent = inL == 0 && inR == 0 && !mWritten && outL == 0 && outR == 0;
    // One sample that is not silent starts the count over.
    mQuiet = silent ? mQuiet + 1 : 0;
}

void Spu2Reverb::Run(uint8_t *ram, const int32_t *inL, const int32_t *inR, int32_t *outL, int32_t *outR, int n) {
    for (int i = 0; i < n; i++) {
        int l, r;
        Process(ram, Clamp16(inL[i]), Clamp16(inR[i]), l, r);
        outL[i] = l;
        outR[i] = r;
    }
}
