#pragma once
#include <string>

// The cards behind the memory card stand-in. A card is a folder named for the card under the
// cards' root; a slot holds a card or nothing. A card whose folder does not exist has no file
// system yet (formatting makes it). Tests change the slots and inject faults between or during
// the program's commands.

// Where the card folders live (default "memcards").
void McSetRoot(const char *dir);
const std::string &McRoot();
// Puts the named card into a slot (port 0 or 1, slot 0 to 3); the program sees a new card.
void McInsertCard(int port, int slot, const char *card);
void McRemoveCard(int port, int slot);
// The card's capacity in 1 KB clusters (default 8000, an 8 MB card).
void McSetCapacity(int port, int slot, int clusters);
// The host folder of the card in a slot; empty when the slot is empty.
std::string McCardFolder(int port, int slot);

enum McFault {
    kMcFaultNone = 0,
    // The write fails as a card that refuses it.
    kMcFaultWrite,
    // The card is pulled during the write.
    kMcFaultPull,
};
// The write that would take the card's written bytes past `afterBytes` (counted from now, over
// every file of the card) stops there with the fault; later writes go through.
void McInjectWriteFault(int port, int slot, int afterBytes, McFault fault);
// Every command takes this many times its usual time (a slow card); 1 is the default.
void McSetSlowness(int port, int slot, int factor);
// Every slot empty, every fault cleared, the library stopped; the root stays.
void McReset();
// The descriptors open now (tests check nothing leaks).
int McOpenFiles();
