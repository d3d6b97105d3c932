#include "BuildCommands.h"
#include "BmpMake.h"
#include "MeshShapeCommand.h"

void BuildCommandsInit() {
    BmpMakeInit();
    MeshShapeCommandInit();
}
