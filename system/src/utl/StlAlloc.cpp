/*
 * Defines the tag settings that StlNodeAlloc reads when it allocates.
 */
#include "utl/StlAlloc.h"

const char *gStlAllocName = "StlAlloc";
bool gStlAllocNameLookup = false;
