#pragma once

// The front end's start-up: its classes and script functions.
void MetaInit();
