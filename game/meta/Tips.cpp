#include "game/meta/Tips.h"

void Tips::Init() {}
