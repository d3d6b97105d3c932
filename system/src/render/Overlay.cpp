/*
 * Keeps the configured text panels in sOverlays and draws them stacked from the top of the screen.
 * Printed characters go to the line at mCurLine. A line end only moves that iterator on, so it may
 * rest at the end of the list; Print and CurrentLine call ScrollIfPast before they touch it.
 */
#include "render/Overlay.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Rnd.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstring>
#include <iterator>

std::list<RndOverlay *> RndOverlay::sOverlays;

namespace {

// Scrolled-in lines are reserved for this much text, so printing seldom allocates.
const unsigned int kLineReserve = 127;

}

RndOverlay::RndOverlay(DataArray *config)
    : mName(config->Sym(0).Str()), mShowing(true), mColor(0, 0, 0, 0.2f), mCursorChar(-1) {
    int lines = 1;
    config->FindData(Symbol("lines"), lines, true);
    config->FindData(Symbol("showing"), mShowing, false);
    config->FindData(Symbol("color"), mColor, false);
    // At least one line whatever the configuration says, so mCurLine starts on a real line and
    // scrolling has one to drop.
    mLines.resize(std::max(lines, 1));
    mCurLine = mLines.begin();
}

void RndOverlay::Init() {
    // Drops the overlays of an earlier Init, so calling it again does not list them twice.
    Terminate();
    DataArray *config = SystemConfig(Symbol("rnd"), Symbol("overlays"));
    if (!config) return;
    for (int i = 1; i < config->Size(); i++) sOverlays.push_back(new RndOverlay(config->Array(i)));
}

void RndOverlay::Terminate() {
    for (RndOverlay *o : sOverlays) delete o;
    sOverlays.clear();
}

RndOverlay *RndOverlay::Find(Symbol name, bool fail) {
    for (RndOverlay *o : sOverlays) {
        if (strcmp(o->mName, name.Str()) == 0) return o;
    }
    if (fail) TheDebug.Fail(MakeString("Could not find overlay \"%s\"", name));
    return nullptr;
}

// Scrolling waits until something is written past the last line, so a final line end does not push
// the top line out early. The number of lines stays the same: a, b, c becomes b, c and an empty
// line.
void RndOverlay::ScrollIfPast() {
    if (mCurLine != mLines.end()) return;
    mLines.pop_front();
    mLines.push_back(String());
    mCurLine = std::prev(mLines.end());
    mCurLine->reserve(kLineReserve);
}

void RndOverlay::Print(const char *str) {
    if (!str) return;
    for (const char *p = str; *p; p++) {
        ScrollIfPast();
        if (*p == '\n') {
            ++mCurLine;
        } else {
            *mCurLine += *p;
        }
    }
}

String &RndOverlay::CurrentLine() {
    ScrollIfPast();
    if (mCurLine->capacity() < kLineReserve) mCurLine->reserve(kLineReserve);
    return *mCurLine;
}

void RndOverlay::Clear() {
    for (String &line : mLines) line.erase();
    mCurLine = mLines.begin();
}

#ifdef ORV_DEBUG

float RndOverlay::Draw(float y) {
    if (!mShowing) return y;
    const Orv::Color white(1, 1, 1, 1);
    // An empty string drawn at y 0 returns the height of one line. At 12 a line, three lines make
    // a panel 36 + 12 = 48 high, so one drawn at 20 puts the next at 68.
    float lineHeight = TheRnd->DrawString("", Vector2(0, 0), white);
    float height = (float)mLines.size() * lineHeight;
    TheRnd->DrawRect(Orv::Rect(0, y, (float)TheRnd->ScreenWidth(), height + 12), mColor, nullptr, nullptr, nullptr);
    if (mCursorChar >= 0 && !mLines.empty()) {
        String cursor = mLines.front();
        // Cuts a copy of the first line at the cursor and adds the underscore: "hello" with the
        // cursor at 2 gives "he_". A cursor past the end puts it after the text.
        if ((unsigned int)mCursorChar < cursor.length()) cursor.resize(mCursorChar);
        cursor += "_";
        TheRnd->DrawString(cursor.c_str(), Vector2(12, y + 6), white);
    }
    float ly = y + 6;
    for (const String &line : mLines) ly = TheRnd->DrawString(line.c_str(), Vector2(12, ly), white);
    return y + height + 12;
}

void RndOverlay::DrawAll() {
    float y = 20;
    for (RndOverlay *o : sOverlays) y = o->Draw(y);
}

#endif
