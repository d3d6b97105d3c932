#include "band/BandInit.h"

void BandInit() {}
