#pragma once

class MsgSource;
namespace Orv {
class Object;
}

// The USB keyboard: each frame a small state machine asks whether a keyboard is there, reads
// keys while one is, and sends a KeyboardKeyMsg (os/KeyboardMsgs.h) for the first key of each
// read that carries one.

void KeyboardInit();
void KeyboardTerminate();
void KeyboardPoll();
void KeyboardSubscribe(Orv::Object *obj);
void KeyboardUnsubscribe(Orv::Object *obj);
MsgSource *KeyboardSubscribers();
// The cheats' way in (CheatsSetInput).
void KeyboardCheatsSubscribe(Orv::Object *obj, bool subscribe);
// A character's code, or a raw key's from the table (F1 401 ... Down 323); 0 for other keys.
int TranslateKey(int code);
