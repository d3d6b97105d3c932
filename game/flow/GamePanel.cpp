#include "game/flow/GamePanel.h"
#include "obj/Data.h"
#include "os/Debug.h"

GamePanel *TheGame = nullptr;

GamePanel::GamePanel()
    : mGameOver(false), mWon(false), mTimePaused(false), mRealtime(false), mPerformerGroup(nullptr) {
    ORV_ASSERT(!TheGame);
    TheGame = this;
}

GamePanel::~GamePanel() {
    if (TheGame == this) TheGame = nullptr;
}

void GamePanel::SetGameOver(bool won) {
    mGameOver = true;
    mWon = won;
}

bool GamePanel::WonGame() const {
    ORV_ASSERT(mGameOver);
    return mWon;
}

void SendToGame(DataArray *msg) {
    if (TheGame) TheGame->Handle(msg, false);
}
