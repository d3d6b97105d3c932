#include "game/flow/BankLoader.h"

void BankLoader::Init() {}
