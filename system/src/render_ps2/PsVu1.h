#pragma once
#include "platform/vu1/Vu1Code.h"
#include "render_ps2/DmaPacket.h"

// VU1's side of the renderer's start-up: the chains that load it (LoadVu0, empty; LoadVu1, one
// `cnt` tag of 877 quadwords with an MPG for each range of the microcode image, then BASE 0,
// OFFSET 330, STCYCL 1 1) and the output-buffer set-up that MSCAL 0x6e6 starts, which points
// vf02 at the two GIF output buffers (0x2c0, 0x351).
const int kPsVu1OutputSetup = kVu1OutputSetup;
const int kPsLoadVu1Qwords = 877;

// Builds the chains, once, in memory the DMA reaches.
void PsVu1Init();
// The chains; `qwords` is their length.
QWord *PsLoadVu0(int &qwords);
QWord *PsLoadVu1(int &qwords);
