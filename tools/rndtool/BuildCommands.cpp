/*
 * Gathers the registration of the build scripts' commands into one call, group by group.
 */
#include "BuildCommands.h"
#include "AnimCommands.h"
#include "BmpMake.h"
#include "DemoCommands.h"
#include "FontAtlas.h"
#include "MeshShapeCommand.h"

void BuildCommandsInit() {
    BmpMakeInit();
    MeshShapeCommandInit();
    FontAtlasInit();
    AnimCommandsInit();
    DemoCommandsInit();
}
