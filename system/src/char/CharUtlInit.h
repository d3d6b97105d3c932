#pragma once

class CharClipSet;
class Character;

// Notifies left- and right-foot stop pairs whose strides or ends do not match; changes nothing.
void CharUtlValidateStops(CharClipSet *set);
// Puts every hair of the character back at rest (the character library has no hair yet).
void CharUtlResetHair(Character *character);
// The script functions validate_stops and reset_hair.
void CharUtlInit();
