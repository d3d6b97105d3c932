#pragma once
#include "iop/synth/IopBuild.h"

namespace SynthIop {

// Sample-bank data into sound RAM: a chunk at a time to the address last set, by DMA on
// transfer channel 1 (shared with the stream channels); each chunk's completion goes back as
// opcode 13.
const int kBankBufferSize = 32768;

void BankStreamerSetAddress(int addr);
void BankStreamerSetData(const void *data, int bytes);
void BankStreamerPoll();
// 0 ready, 1 pending (copied, not started), 2 sending.
int BankStreamerState();
// Not on the console, where the state outlives a terminate: a module loaded afresh.
void BankStreamerReset();

// Transfer channel 1 is busy (a stream buffer or a bank chunk on its way).
bool IsVoiceTransBusy();

} // namespace SynthIop
