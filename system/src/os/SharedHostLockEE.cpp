// The shared sources' lock in the game: the global critical section.
#include "os/CritSec.h"
#include "utl/SharedHost.h"

void SharedHost::Enter() { CritSecEnter(); }

void SharedHost::Exit() { CritSecExit(); }
