// Answers for the layers above script values until they exist. Each is a separate small
// function so the layer that takes one over deletes just that one.
#include "obj/Data.h"
#include "utl/Fail.h"
