#pragma once
#include "utl/Symbol.h"

namespace Orv {
class Object;
}

// Names a front-end provider in the root directory; one made before the object system (the
// headless tools' configurations) stays unnamed.
void NameProvider(Orv::Object *provider, const char *name);
// The token's text in the current language; the token itself, with a notice, when it has none.
const char *LocalizeText(Symbol token);
