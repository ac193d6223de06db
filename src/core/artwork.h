// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

// The pictures compiled into the program (assetc makes them from the files in assets/ at build
// time), in plain types that either front end draws: no image reader and no SVG parser at run
// time. Generated headers "assets/<name>.h" declare assets::glyphOk, glyphEdit, glyphAbout
// (Pixels) and assets::picture, assets::icon (Drawing).
namespace artwork {

// A bitmap: width x height pixels, row by row from the top, each 0xAARRGGBB.
struct Pixels
{
    int width;
    int height;
    const std::uint32_t *argb;
};

struct Point
{
    double x;
    double y;
};

// One polygon or polyline of a drawing, in the drawing's own units: points[first] ...
// points[first + count - 1]. Colours are 0xAARRGGBB.
struct Shape
{
    int first;
    int count;
    bool closed;
    bool filled;
    std::uint32_t fill;
    bool stroked;
    std::uint32_t stroke;
    double strokeWidth;
};

// A vector drawing of width x height units, painted as an SVG renderer paints these shapes:
// in order, non-zero fill, flat caps, miter joins; stretched to whatever rectangle shows it.
struct Drawing
{
    double width;
    double height;
    std::span<const Shape> shapes;
    std::span<const Point> points;
};

} // namespace artwork
