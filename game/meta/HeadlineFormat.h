#pragma once
#include "utl/Str.h"

class DataArray;
class DataNode;

// A headline in title case: the first character and every one after a character that is no
// letter or digit upper case, the rest lower case; at most 63 characters of the text.
String HeadlineFormat(const char *text);
// The script function {headline_format TEXT $var}: the title-case text into the variable; 1.
DataNode HeadlineFormatFunc(DataArray *cmd);
