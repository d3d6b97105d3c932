/*
 * Draws the synth's level meters and sound names in rows, starting from the y it is given. Each
 * meter row takes 16 off y before drawing, and DrawHud returns what is left, so the next user of
 * the end-of-draw position carries on from there. While the HUD is hidden y comes back unchanged.
 */
#include "audio/SynthHud.h"
#include "math/Decibels.h"
#include "audio/Synth.h"
#include <algorithm>

SynthHudCanvas *TheSynthHudCanvas = nullptr;

namespace {

const Orv::Color kWhite(1, 1, 1, 1);
const Orv::Color kBlack(0, 0, 0, 1);
const Orv::Color kGrey(0.5f, 0.5f, 0.5f, 1);
const Orv::Color kRed(1, 0, 0, 1);

void DrawString(const char *text, float x, float y) {
    if (TheSynthHudCanvas) TheSynthHudCanvas->DrawString(text, Vector2(x, y), kWhite);
}

void DrawRect(float x, float y, float w, float h, const Orv::Color &color) {
    if (TheSynthHudCanvas) TheSynthHudCanvas->DrawRect(Orv::Rect(x, y, w, h), color);
}

// -40 dB at the left end, 0 dB at the right.
float MeterFill(float db) { return std::min(std::max((db + 40.0f) / 40.0f, 0.0f), 1.0f); }

} // namespace

void Synth::ToggleHud() {
    mHudShown = !mHudShown;
    // Level measuring is switched together with the HUD, as DrawHud draws the meters only when
    // levels are enabled.
    EnableLevels(mHudShown);
}

int Synth::DrawHud(int y) {
    if (!mHudShown) return y;
    float fy = (float)y;
    if (LevelsEnabled()) {
        DrawMeter(fy, RatioToDb(GetLevel(kLevelRight)), RatioToDb(GetLevel(kLevelPeakRight)), "     R");
        DrawMeter(fy, RatioToDb(GetLevel(kLevelLeft)), RatioToDb(GetLevel(kLevelPeakLeft)), "     L");
        DrawMeterScale(fy);
    }
    DrawSfxNames(fy);
    return (int)fy;
}

void Synth::DrawMeter(float &y, float levelDb, float peakDb, const char *label) {
    y -= 16;
    DrawString(label, 10, y);
    DrawRect(80, y, 300, 12, kBlack);
    // The order matters, as later rectangles cover earlier ones: background, level, peak mark. A
    // level of -10 dB fills 30 / 40 of the bar, 225 of 300 units, and so ends at x = 305.
    DrawRect(80, y, MeterFill(levelDb) * 300, 12, kGrey);
    DrawRect(80 + MeterFill(peakDb) * 300, y, 2, 12, kRed);
}

void Synth::DrawMeterScale(float &y) {
    y -= 16;
    DrawString("-40", 80, y);
    // Halfway along the bar: 80 + 0.5 * 300. The labels must move with the bar and MeterFill's
    // range.
    DrawString("-20", 230, y);
    DrawString("0", 380, y);
}

int SynthHudEndDraw(int y) {
    if (TheSynth && TheSynth->HudShown()) return TheSynth->DrawHud(y);
    return y;
}
