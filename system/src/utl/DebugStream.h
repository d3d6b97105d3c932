#pragma once
#include "utl/TextStream.h"

// The debug text as a stream, for what prints through one: its text goes where DebugPrint's goes.
TextStream &DebugStream();
