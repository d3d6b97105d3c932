#pragma once
#include "math/Color.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include "utl/TextStream.h"
#include <list>

class DataArray;

// A named text panel of a fixed number of lines on top of the frame, declared in the
// configuration and written into like any text stream; text scrolls up past the last line.
// The final configuration keeps the text but never draws it.
class RndOverlay : public TextStream {
public:
    // (name (lines n) [(showing b)] [(color r g b a)])
    explicit RndOverlay(DataArray *config);
    virtual ~RndOverlay() {}
    void Print(const char *str) override;

    // The overlays of the configuration's `rnd` `overlays`, in its order.
    static void Init();
    static void Terminate();
    static RndOverlay *Find(Symbol name, bool fail);

    // The line being written, scrolled in when writing had gone past the last line.
    String &CurrentLine();
    void Clear();
#ifdef ORV_DEBUG
    // Draws at y; the y below the overlay.
    float Draw(float y);
    static void DrawAll();
#endif

    const char *Name() const { return mName; }
    bool Showing() const { return mShowing; }
    void SetShowing(bool b) { mShowing = b; }
    const std::list<String> &Lines() const { return mLines; }
    const Orv::Color &GetColor() const { return mColor; }
    // A typing cursor in the first line; -1 for none.
    void SetCursorChar(int c) { mCursorChar = c; }
    int CursorChar() const { return mCursorChar; }

    static std::list<RndOverlay *> sOverlays;

private:
    void ScrollIfPast();

    const char *mName;
    bool mShowing;
    std::list<String> mLines;
    std::list<String>::iterator mCurLine;
    Orv::Color mColor;
    int mCursorChar;
};
