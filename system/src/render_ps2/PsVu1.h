#pragma once
#include "render_ps2/DmaPacket.h"

// VU1's side of the renderer's start-up: the chains that load it (LoadVu0, empty; LoadVu1, which
// sets VIF1's unpack state: BASE 0, OFFSET 330, STCYCL 1 1) and the output-buffer set-up
// program that MSCAL 0x6e6 starts, which points vf02 at the two GIF output buffers (0x2c0,
// 0x351). The other microprograms come with the drawing they serve.
const int kPsVu1OutputSetup = 0x6e6;

// Registers the programs with the VU registry.
void PsVu1Init();
// The chains, built once in memory the DMA reaches; `qwords` is their length.
QWord *PsLoadVu0(int &qwords);
QWord *PsLoadVu1(int &qwords);
