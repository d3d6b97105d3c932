#pragma once
// The sound module ORV_synth_r as the host sees it: registered with the sound processor's
// module loader, it starts on the processor's own threads when the main program loads it from
// its `synth` `iop_modules` list, and then talks to the main program only through the control
// link. Plain types only: the main program's headers may stand beside this one.

// Registers "ORV_synth_r"; a load then starts the module (a second load while it is resident
// does nothing more).
void SoundModuleRegister();
// Not on the console, whose module stays for ever: ends its threads and its server and gives
// back all it holds, so that the next load starts it afresh.
void SoundModuleUnload();
// The failure that stopped the module, or an empty text while it runs.
const char *SoundModuleFailure();
// The wait after a poll that took `tookUs` microseconds: the rest of 5 ms, even, never less
// than 0.
int SoundModulePollDelayUs(int tookUs);
