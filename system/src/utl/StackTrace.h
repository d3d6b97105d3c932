#pragma once

// The native call stack: return addresses from the caller's caller up to main, ended by a 0.
void getStackTrace(unsigned long *addresses, int max);
// Appends the stack's function names ("\n\nStack Trace" and a line each) to `msg`.
void AppendStackTrace(char *msg, int size);
