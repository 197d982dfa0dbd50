// Rendering a sprite pattern into a plain ARGB bitmap at a given backing scale.
#pragma once

#include "shell/crab/crab_frames.h"

#include <cstdint>
#include <vector>

namespace tidepool {

// Pixels in rows from the top, each 0xAARRGGBB with straight (not premultiplied) alpha, the
// layout of QImage::Format_ARGB32.
struct ArgbBitmap {
    int width = 0;
    int height = 0;
    double scale = 1.0; // device pixels per point
    std::vector<uint32_t> pixels;

    uint32_t pixel(int x, int y) const;
};

// Side of one cell, in points.
inline constexpr double CRAB_CELL_POINTS = 1.5;
// The fill colour D77757, opaque.
inline constexpr uint32_t CRAB_FILL_ARGB = 0xFFD77757;

// A pattern of R rows whose row 0 has C characters (code points) gives an image of C × 1.5 by
// R × 1.5 points, rounded up to whole pixels at `scale`. Each "O" is a 1.5-point square in the
// fill colour; every other character, and every cell a row lacks, stays transparent; cells past
// the right edge are clipped. Where a cell edge falls inside a pixel, the pixel takes the fill
// colour with alpha equal to the share of its area that filled cells cover, so at scale 2 every
// cell is exactly 3 × 3 opaque pixels and at scale 1 the shared edge pixels are half or a
// quarter covered. An empty pattern gives an empty bitmap.
ArgbBitmap makeCrabImage(const SpritePattern& pattern, double scale = 2.0);

} // namespace tidepool
