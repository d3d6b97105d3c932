#pragma once

// rndtool movie PATH [-c CONFIG] [engine options...]: plays PATH through the full-screen
// player; the exit status is 0 when it played, 1 when it could not be opened.
int MovieMain(int argc, char **argv);
