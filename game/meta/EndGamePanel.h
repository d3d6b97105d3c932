#pragma once
#include "game/meta/KTPanel.h"
#include "utl/Str.h"

// The panel of the screen after a song: a newspaper headline from a localized template with
// word placeholders, and how close a versus game's scores were.
class EndGamePanel : public KTPanel {
    ORV_DECLARE_OBJECT(EndGamePanel)
public:
    // The headline's longest text; a longer one is cut there.
    static const int kMaxHeadline = 63;
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    // (generate_headline TOKEN (adj S) (noun S) ...): the entries a placeholder of the
    // template names are required.
    String OnGenerateHeadline(const DataArray *msg) const;
    // 2 a close game (5% or less apart), 1 up to 30%, 0 beyond; two scores of 0 are close.
    static int GetVersusSpread(int a, int b);
    // The main performer's score of the song the game panel still holds, 0 without one.
    static int SongScore();
};
