#pragma once
#include "utl/File.h"

// The platform layer's files: the console's file system, the disc archive and the host's.
// Installs its hooks behind utl's file calls; the roots are set here.
// Puts the platform layer's files behind utl's file calls; the debug service's object does it
// as it is constructed, before any other static object, so files open from the start.
void FileInstallHooks();
void FileInit();
void FileTerminate();
const char *FileExecRoot();
const char *FileSystemRoot();
