#pragma once
#include "utl/File.h"

// The platform layer's safe files (utl/File.h says what they do), behind NewSafeFile.
SafeFile *OpenSafeFile(const char *name);
