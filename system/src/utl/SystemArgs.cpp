/*
 * Holds start-up settings as plain globals for other code to read.
 */
#include "utl/SystemArgs.h"

std::vector<const char *> gSystemArgs;
bool gUsingTool = false;

namespace {
int gUsingCD = 0;
}

bool UsingCD() { return gUsingCD > 0; }

void SetUsingCD(bool b) { gUsingCD = b ? 1 : 0; }
