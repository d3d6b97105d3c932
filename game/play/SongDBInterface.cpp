#include "game/play/SongDBInterface.h"

SongDBInterface *TheSongDB = nullptr;
