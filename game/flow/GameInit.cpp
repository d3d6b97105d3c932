#include "game/flow/App.h"
#include "game/flow/BankLoader.h"

// The game's panels, screens and characters register here, in their order, as each becomes a
// class created by name; of them only the bank loader's start-up exists yet.
void GameInit() { BankLoader::Init(); }
