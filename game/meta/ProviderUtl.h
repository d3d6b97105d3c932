#pragma once
#include "utl/Symbol.h"

namespace Orv {
class Object;
}

// Names one of the career's script objects in the root directory; one made before the object
// system (the headless tools' configurations) stays unnamed.
void NameInRoot(Orv::Object *obj, const char *name);
// The token's text in the current language; the token itself, with a notice, when it has none.
const char *LocalizeText(Symbol token);
