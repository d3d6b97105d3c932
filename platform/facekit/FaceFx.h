#pragma once

// The facial animation kit, by the kit's own names. This form holds only its start-up: the
// lip-sync servo's face graphs and animations come with the lip-sync work, in small file
// formats of our own.
namespace OC3Ent {
namespace Face {

// The kit's allocation hooks; null takes the kit's own.
struct FxMemoryAllocationPolicy;

// Starts the kit; before any other call into it, once. False when it was started already.
bool FxSDKStartup(const FxMemoryAllocationPolicy *policy = nullptr);
bool FxSDKIsStarted();

} // namespace Face
} // namespace OC3Ent
