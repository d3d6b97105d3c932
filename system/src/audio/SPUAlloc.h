#pragma once

// The sound chip's 2 MB of sound memory, which only the sound processor reaches, as the main
// program shares it out: the sound library's reserve and the module's stream buffers at the
// bottom, the effect work areas at the top, sample data between, handed out here first fit in
// 64-byte units. Sample data goes up through the control link in chunks, one chunk in flight.

const int kSPURamSize = 0x200000;
// Reserved for the sound library; the module's stream buffers start here.
const int kSPUStreamBase = 0x5010;
const int kSPUStreamBufferBytes = 2048;
// The most sample data one batch carries.
const int kSPUSendChunk = 20480;

// A block of at least `bytes` bytes, or 0 when none is free (noted once for a run of failures).
int SPUAlloc(int bytes);
// 0 is ignored; an address SPUAlloc did not give fails with "Bad address in SPUFree()".
void SPUFree(int addr);
// The free total and the entries of the free list, empty ones included.
void SPUGetMemStats(int &freeBytes, int &fragments);
// The map is laid out at the first allocation from the configuration then in force; with no
// block alive this forgets it and the upload queue, so a new synth lays it out again.
void SPUAllocReset();

// One upload at a time: `bytes` from `data` (which must stay until it is done) to `spuAddr`.
void SPUStartSend(void *data, int bytes, int spuAddr);
// Queued, or a sent chunk not yet acknowledged.
bool SPUSendBusy();
// Forgets what has not been sent; a chunk in flight still completes.
void SPUCancelSend();
// The sound module's acknowledgement of a chunk.
void SPUSetSendDone();
// Once a frame inside the synth's poll: at most one chunk.
void SPUSendPoll();
