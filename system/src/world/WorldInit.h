#pragma once

// The library's start-up: registers its classes and loaders; once, during start-up.
void WorldInit();
