#include "BuildCommands.h"
#include "BmpMake.h"

void BuildCommandsInit() { BmpMakeInit(); }
