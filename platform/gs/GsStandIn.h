#pragma once

// The graphics stand-in as a whole, for tests and tools: everything back to power-on (DMA
// controller and its handlers, VIF0/1, VU0/1, GIF, GS with its memory, the IPU, timer 0, video off,
// pending faults dropped), keeping the drain policy, the wait limit and the microprogram
// registry.
void GraphicsPowerOn();
