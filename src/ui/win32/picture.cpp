// SPDX-License-Identifier: MIT
#include "ui/win32/picture.h"

#include <cmath>
#include <vector>

namespace {

COLORREF colourRef(std::uint32_t argb)
{
    return RGB((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff);
}

} // namespace

void drawPicture(HDC dc, const RECT &area, const artwork::Drawing &drawing)
{
    const double scaleX = (area.right - area.left) / drawing.width;
    const double scaleY = (area.bottom - area.top) / drawing.height;
    // A one-unit line on a half-unit coordinate covers exactly one row of pixels, as it does in
    // the drawing's own renderer.
    const auto toDevice = [](double value, double scale, LONG origin) {
        return origin + LONG(std::floor(value * scale));
    };
    const int savedState = SaveDC(dc);
    SetPolyFillMode(dc, WINDING);
    std::vector<POINT> points;
    for (const artwork::Shape &shape : drawing.shapes) {
        points.clear();
        for (int i = shape.first; i < shape.first + shape.count; ++i) {
            const artwork::Point &point = drawing.points[std::size_t(i)];
            points.push_back({toDevice(point.x, scaleX, area.left), toDevice(point.y, scaleY, area.top)});
        }
        if (shape.filled) {
            const HBRUSH brush = CreateSolidBrush(colourRef(shape.fill));
            SelectObject(dc, brush);
            SelectObject(dc, GetStockObject(NULL_PEN));
            // GDI leaves out the right and bottom edges of a filled polygon without a pen; an
            // outline of the fill's colour puts them back.
            const HPEN edge = CreatePen(PS_SOLID, 1, colourRef(shape.fill));
            SelectObject(dc, edge);
            Polygon(dc, points.data(), int(points.size()));
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            DeleteObject(edge);
            DeleteObject(brush);
        }
        if (shape.stroked) {
            LOGBRUSH brush{BS_SOLID, colourRef(shape.stroke), 0};
            const DWORD width = DWORD(std::max(1L, std::lround(shape.strokeWidth * std::min(scaleX, scaleY))));
            const HPEN pen = width == 1 ? CreatePen(PS_SOLID, 1, colourRef(shape.stroke))
                                        : ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                                                       width, &brush, 0, nullptr);
            SelectObject(dc, pen);
            if (shape.closed) {
                SelectObject(dc, GetStockObject(NULL_BRUSH));
                Polygon(dc, points.data(), int(points.size()));
            } else {
                Polyline(dc, points.data(), int(points.size()));
            }
            SelectObject(dc, GetStockObject(NULL_PEN));
            DeleteObject(pen);
        }
    }
    RestoreDC(dc, savedState);
}

void drawGlyph(HDC dc, int x, int y, const artwork::Pixels &glyph)
{
    const std::uint32_t transparent = glyph.argb[std::size_t(glyph.height - 1) * std::size_t(glyph.width)];
    for (int row = 0; row < glyphSize && row < glyph.height; ++row) {
        for (int column = 0; column < glyphSize && column < glyph.width; ++column) {
            const std::uint32_t pixel = glyph.argb[std::size_t(row) * std::size_t(glyph.width) + std::size_t(column)];
            if (pixel != transparent && (pixel >> 24) != 0)
                SetPixelV(dc, x + column, y + row, colourRef(pixel));
        }
    }
}
