#pragma once

// The library's start-up: registers the band classes when the configuration's `objects` holds a
// "BandCrowdMeterDir" block, and nothing otherwise; once, during start-up.
void BandInit();
// The factories alone, in start-up order, whatever the configuration holds: for tools and rigs
// that build or read band scenes under a configuration of their own (no widget resources, no
// button poses loaded).
void BandRegisterClasses();
