// SPDX-License-Identifier: MIT
#pragma once

#include "core/artwork.h"

#include <windows.h>

// drawPicture - paints a vector drawing stretched to fill area, with GDI polygons and polylines
// (non-zero fill, flat caps, miter joins); where it draws nothing the background stays.
void drawPicture(HDC dc, const RECT &area, const artwork::Drawing &drawing);

// drawGlyph - paints the left 16 x 16 image of a two-image glyph with its top-left corner at x, y;
// pixels of the colour of the image's bottom-left pixel are transparent.
void drawGlyph(HDC dc, int x, int y, const artwork::Pixels &glyph);

// The width and height of one image of a two-image glyph.
inline constexpr int glyphSize = 16;
