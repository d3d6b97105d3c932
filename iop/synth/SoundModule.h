#pragma once
// The sound module ORV_synth_r as the host sees it: it starts on the sound processor's own
// threads when the main program loads it, and then talks to the main program only through the
// control link. Plain types only: the main program's headers may stand beside this one.

// The module's name, from its file ORV_synth_r.irx.
const char kSoundModuleName[] = "ORV_synth_r";
// The module's start, run on the sound processor when the main program loads the module from
// its `synth` `iop_modules` list; whoever sets the machine up (a tool, a test) registers it
// under kSoundModuleName, as the disc would hold its file. A second load while it is resident
// does nothing more.
int SoundModuleStart(int argc, char **argv);
// Not on the console, whose module stays for ever: ends its threads and its server and gives
// back all it holds, so that the next load starts it afresh.
void SoundModuleStop();
// The failure that stopped the module, or an empty text while it runs.
const char *SoundModuleFailure();
// The wait after a poll that took `tookUs` microseconds: the rest of 5 ms, even, never less
// than 0.
int SoundModulePollDelayUs(int tookUs);
