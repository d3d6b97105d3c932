#pragma once
#include "utl/PlatformName.h"

