#pragma once
// What rndtool build is, for every tool that builds scene files from scripts (uitool build
// adds the UI's classes to it).

// Starts what every command needs from the configuration FILE, in virtual time.
void RndToolStartSystem(const char *argv0, const char *config);
// Runs SCRIPT's commands on the null renderer with the content commands of BuildCommands.h;
// each scene file it saves is written in the order its own load gives. 1, after "TOOL: reason"
// on standard error, when the script cannot be read, anything it ran failed or a scene file it
// saved was not written. `start` runs once the null renderer is up, before the script, and
// `finish` after it, before the renderer goes (a tool's own services around the build).
int RndToolBuild(const char *tool, const char *script, void (*start)() = nullptr, void (*finish)() = nullptr);
