#include "game/flow/KTUtl.h"

void KTUtl::Init() {}
