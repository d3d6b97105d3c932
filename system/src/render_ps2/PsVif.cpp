/*
 * Closes GIF data in the frame packet and appends raw quadwords at its write position, with
 * PsNextWords as the step the float writers share.
 */
#include "render_ps2/PsVif.h"
#include "render_ps2/PsRnd.h"
#include <cstring>

void PsEndGif(int qwords) {
    DmaPacket &p = ThePsRnd.Packet();
    if (!p.OpenGif() && p.OpenDirect()) p.OpenGifTag(DmaPacket::PACKED, 1, 0xE, 0);
    p.CloseGifTag(true, 0);
    // Exactly `qwords` left also flushes: for 8, a remainder of 8 sends the packet and 9 does not.
    if (ThePsRnd.PacketQWords() <= qwords) ThePsRnd.FlushPacket();
}

uint32_t *PsNextWords() { return ThePsRnd.Packet().Next().w; }

void PsPutFloats(float x, float y, float z, float w) {
    float f[4] = {x, y, z, w};
    memcpy(PsNextWords(), f, 16);
}

void PsPutQuads(const float (*rows)[4], int n) {
    for (int i = 0; i < n; i++) memcpy(PsNextWords(), rows[i], 16);
}

void PsPutXfm(const Transform &t) {
    const Vector3 *rows[4] = {&t.m.x, &t.m.y, &t.m.z, &t.v};
    for (const Vector3 *r : rows) PsPutFloats(r->x, r->y, r->z, r == &t.v ? 1.0f : 0.0f);
}
