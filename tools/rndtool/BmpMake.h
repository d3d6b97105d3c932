#pragma once
// rndtool build's content commands that make images.

// Registers {bmp_make FILE checker|gradient|radial|noise W H BPP [COLOURS...] [(cell N)]}: a generated
// picture written as a BMP file through the bitmap's SaveBmp. Colours are packed 0xBBGGRR
// (white and black when none are given); palettized depths get a ramp through them. A checker's
// squares are an eighth of its width unless (cell N) gives them. {bmp_make FILE digit W H D} and
// {bmp_make FILE times W H}: a seven-segment digit D or a times sign, white on clear at 32 bits.
void BmpMakeInit();
