#pragma once
#include "utl/Shared.h"

ORV_SHARED_BEGIN

// Which sound-processor core's effect unit a voice or stream channel feeds.
enum FXCore { kFXCoreNone = -1, kFXCore0 = 0, kFXCore1 = 1 };

ORV_SHARED_END
