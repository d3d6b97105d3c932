#pragma once

// One host process runs both processors, each thread on a host thread of its own. Code built for
// both (the allocator behind `new`) must tell which processor the calling host thread works for:
// the sound processor's threads never touch the main processor's memory. Reads no shared state,
// so any thread may ask at any time, even inside the kernel.
bool OnSoundProcessor();
