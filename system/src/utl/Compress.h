#pragma once

// Memory-to-memory raw deflate (no zlib header or checksum), the form of scene-file chunks.

// On entry dstLen is the room at dst, on return the compressed size. False, with dstLen 0,
// when the room is too small (deflateBound gives room that always suffices).
bool CompressMem(const void *src, int srcLen, void *dst, int &dstLen);
// On entry dstLen is the room at dst, on return the inflated size. False, after an "Inflate
// error: %d" notification, when the data are not one whole raw deflate stream that fits the
// room and uses all of the input.
bool DecompressMem(const void *src, int srcLen, void *dst, int &dstLen);
// Inflates the srcLen bytes at srcOffset inside buf (bufSize bytes) to its start. Output is
// never let overrun input not yet read: should it catch up, the rest of the input is moved to
// a scratch block first. Same result and reports as DecompressMem with room bufSize.
bool DecompressInPlace(void *buf, int bufSize, int srcOffset, int srcLen, int &dstLen);
// The room CompressMem needs for srcLen bytes in the worst case.
int CompressBound(int srcLen);

// zlib's allocation functions, through the engine's heaps.
void *ZAlloc(void *opaque, unsigned items, unsigned size);
void ZFree(void *opaque, void *p);
