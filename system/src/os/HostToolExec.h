#pragma once

// Reads the option that allows SystemExec and registers the script function system_exec.
void SystemExecInit();
// Whether SystemExec runs commands in this program.
bool SystemExecAllowed();
