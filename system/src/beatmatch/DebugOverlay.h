#pragma once
#include "utl/TextStream.h"

class Symbol;

// A debug text overlay of the renderer: text that shows on screen while the overlay is showing.
// The renderer sets gFindDebugOverlay; until it does (and in every headless run) there are no
// overlays, and whoever would print to one skips it.
class DebugOverlay : public TextStream {
public:
    virtual bool Showing() const = 0;
};

// The overlay of the name; the renderer's lookup fails on a name it does not know.
typedef DebugOverlay *FindDebugOverlayFunc(Symbol name);
extern FindDebugOverlayFunc *gFindDebugOverlay;

// Null without a renderer.
DebugOverlay *FindDebugOverlay(Symbol name);
// The overlay exists and is showing: only then is its text worth formatting.
inline bool OverlayShowing(const DebugOverlay *overlay) { return overlay && overlay->Showing(); }
