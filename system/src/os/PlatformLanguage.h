#pragma once
#include "obj/Data.h"

// Script function system_language: the current language symbol.
DataNode DataSystemLanguage(DataArray *cmd);

// Lets go of the language symbol before the symbol table goes.
void LanguageTerminate();
