#pragma once

// rndtool movie PATH [--config FILE] [--data DIR] [engine options...]: plays PATH through the
// full-screen player; the exit status is 0 when it played, 1 when it could not be opened, 2 for
// a bad command line.
int MovieMain(int argc, char **argv);
