#pragma once

// The failure screen's wrapping: lines of at most 50 characters, a newline ending one; a full
// line breaks at its last space when that space is within its last 10 characters, else right
// after its 50th. At most size - 1 characters are written, then the end; their count.
const int kModalWrapChars = 3998;
int PsWrapModalText(const char *text, char *out, int size);
