#pragma once
// rndtool build's content commands that make fonts.

// Registers
//   {font_atlas FILE TTF PIXELS CHARS}: CHARS rendered with FreeType from the font file TTF at
//     PIXELS pixels a line, each into an equal cell in CHARS' order, left to right and row by
//     row, with an empty column right of the glyph and an empty row over and under it so that
//     filtering keeps to the cell; white with the glyph's coverage as alpha, written as a
//     32-bpp BMP through the bitmap's SaveBmp. A TTF without a folder is looked for among the
//     system's fonts. Returns the cell size (W H), or 0 when nothing was written.
//   {font_measure FONT MAT CELL CHARS [KERNING]}: the font takes the material, the characters,
//     the cell size (W H) and a base kerning in cell widths (0 by default) and measures its
//     characters from the material's texture.
void FontAtlasInit();
