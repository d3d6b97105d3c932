#pragma once
// What the beat-match controllers use of the joypad layer: the button codes, each player's pad
// state, the subscription to the pad messages and the joypad client.
#include "os/Joypad.h"
#include "os/JoypadClient.h"
