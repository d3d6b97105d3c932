#include "char/CharInit.h"

void CharInit() {}
