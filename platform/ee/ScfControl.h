#pragma once
#include "platform/ee/Scf.h"

// Which console the system settings stand-in is, for the machine set-up and tests (Scf.h has the
// calls).

// The stand-in's console: a development kit (the default), or a retail console with its own
// settings.
void ScfSetDevelopment();
void ScfSetRetail(int language, int timeZone, bool summerTime);
// The last record a development kit took.
const sceScfT10kConfig &ScfLastConfig();
// Back to power-on: a development kit that has taken no record yet (English, GMT, no summer
// time).
void ScfPowerOn();
