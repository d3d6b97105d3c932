#pragma once

class CharClipSet;
class Character;

// Notifies left- and right-foot stop pairs whose strides or ends do not match; changes nothing.
void CharUtlValidateStops(CharClipSet *set);
// Asks every hair of the character to snap back to its bones' rest chain on its next poll.
void CharUtlResetHair(Character *character);
// The script functions validate_stops and reset_hair.
void CharUtlInit();
