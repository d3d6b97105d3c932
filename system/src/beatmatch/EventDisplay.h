#pragma once

class DataEventList;
namespace Orv {
class Color;
}

// What the event display needs of the renderer, which fills it in; until then nothing is drawn.
struct EventDisplayHooks {
    float (*screenWidth)();
    void (*drawRect)(float x, float y, float w, float h, const Orv::Color &color);
    void (*drawString)(const char *text, float x, float y, const Orv::Color &color);
};
extern EventDisplayHooks gEventDisplayHooks;

// Draws the list as a strip of labelled boxes scrolling past a "now" mark at 200 pixels a time
// unit; the y for the next strip (y - 14).
float DisplayEvents(DataEventList *list, float y, float now);
