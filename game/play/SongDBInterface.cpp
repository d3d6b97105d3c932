/*
 * Defines the published song pointer, null at start, and the default empty gem list.
 */
#include "game/play/SongDBInterface.h"
#include "beatmatch/GameGem.h"

SongDBInterface *TheSongDB = nullptr;

const std::vector<GameGem> &SongDBInterface::GetGems(int track) const {
    static const std::vector<GameGem> kNone;
    return kNone;
}
