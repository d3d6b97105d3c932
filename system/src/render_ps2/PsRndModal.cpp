// The failure and notice screen: the report wrapped in white on dark blue, drawn into the
// buffer on display so it shows at once.
#include "os/Debug.h"
#include "os/Joypad.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsRndModal.h"
#include "utl/Fail.h"

int PsWrapModalText(const char *text, char *out, int size) {
    if (size <= 0) return 0;
    const int kLine = 50, kBackUp = 10;
    int n = 0, lineStart = 0;
    for (const char *c = text ? text : ""; *c && n < size - 1; c++) {
        if (*c == '\n') {
            out[n++] = '\n';
            lineStart = n;
            continue;
        }
        out[n++] = *c;
        if (n - lineStart < kLine) continue;
        int space = -1;
        for (int k = n - 1; k >= n - kBackUp; k--) {
            if (out[k] == ' ') {
                space = k;
                break;
            }
        }
        if (space >= 0) {
            out[space] = '\n';
            lineStart = space + 1;
        } else if (n < size - 1) {
            out[n++] = '\n';
            lineStart = n;
        } else {
            break;
        }
    }
    out[n] = '\0';
    return n;
}

void PsRnd::Modal(bool &fatal, char *text) {
    // A failure while the screen itself draws is only printed.
    static bool sInModal = false;
    TheDebug.Print(text);
    TheDebug.Print("\n");
    AppendText(text, Debug::kTextSize, fatal ? "\n\n-- Program ended --\n" : "\n\n-- Press any button to continue --\n");
    if (sInModal || !mRing) return;
    struct Guard {
        Guard() { sInModal = true; }
        ~Guard() { sInModal = false; }
    } guard;
    bool wasDrawing = mDrawing;
    if (wasDrawing) EndDrawing();
    Orv::Color clear = mClearColor;
    uint32_t focus = mFocusDepth;
    mClearColor = Orv::Color(0, 0, 0.3f, clear.a);
    mFocusDepth = 0;
    // The next swap shows buffer 1 and draws into it.
    mDisplayIndex = -1;
    BeginDrawing();
    static char sWrapped[kModalWrapChars];
    PsWrapModalText(text, sWrapped, kModalWrapChars);
    DrawString(sWrapped, Vector2(24, 30), Orv::Color(1, 1, 1, 1));
    StopDrawing();
    // Only a person at a pad can answer: a headless run goes on at once.
    if (JoypadCanWaitForButton()) JoypadWaitForButton(0);
    mFocusDepth = focus;
    mClearColor = clear;
    // After a failure the program ends: its shut-down must not wait on an open frame.
    if (wasDrawing && !fatal) BeginDrawing();
}

void PsModal(bool &fatal, char *text) { ThePsRnd.Modal(fatal, text); }
