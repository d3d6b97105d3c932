#pragma once
#include "utl/Str.h"
#include <initializer_list>

// Fills a localized text's %d and %i with the numbers in order; everything else, other
// conversions and a %d past the last number included, is copied as it stands. Translators
// write these texts, so they never go to printf.
String FormatLocalized(const char *format, std::initializer_list<int> numbers);
