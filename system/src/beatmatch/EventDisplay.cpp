/*
 * Draws the events around and after a given time as boxes whose distance from the mark is the time
 * left. It reads the list's cursor as a starting guess but does not move it.
 */
#include "beatmatch/EventDisplay.h"
#include "beatmatch/DataEventList.h"
#include "math/Color.h"
#include "utl/Str.h"
#include <algorithm>

EventDisplayHooks gEventDisplayHooks = {nullptr, nullptr, nullptr};

namespace {
const float kPixelsPerUnit = 200;
const float kLeft = 5;
}

float DisplayEvents(DataEventList *list, float y, float now) {
    const EventDisplayHooks &h = gEventDisplayHooks;
    // Moves y even when nothing is drawn, so the strips' layout does not depend on the hooks.
    if (!list || !h.screenWidth || !h.drawRect || !h.drawString) return y - 14;
    const std::vector<DataEvent> &events = list->mEvents;
    // Back from the cursor to the first event not yet over, and past any at the cursor that are.
    int first = std::min(list->CurIndex(), (int)events.size());
    while (first > 0 && events[first - 1].end > now) first--;
    while (first < (int)events.size() && events[first].end <= now) first++;
    // A screen 640 wide covers 3.2 time units.
    float spanEnd = now + h.screenWidth() / kPixelsPerUnit;
    for (int i = first; i < (int)events.size() && events[i].start < spanEnd; i++) {
        const DataEvent &e = events[i];
        String text;
        e.value.Print(text, false, true);
        float x0 = (e.start - now) * kPixelsPerUnit + kLeft;
        float x1 = (e.end - now) * kPixelsPerUnit + kLeft;
        // Ends the box a pixel short of the next one, so adjoining events stay distinct; the
        // drawing below still gives each at least 1 pixel.
        if (i + 1 < (int)events.size()) x1 = std::min(x1, (events[i + 1].start - now) * kPixelsPerUnit + kLeft - 1);
        h.drawRect(x0, y - 12, std::max(1.0f, x1 - x0), 12, Orv::Color(0, 0, 1, 1));
        h.drawString(text.c_str(), x0, y - 12, Orv::Color(1, 1, 1, 1));
    }
    h.drawRect(kLeft, y - 14, 1, 14, Orv::Color(1, 0, 0, 1));
    return y - 14;
}
