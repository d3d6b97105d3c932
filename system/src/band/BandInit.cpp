#include "band/BandInit.h"
#include "band/BandMeters.h"

void BandInit() { BandMetersInit(); }
