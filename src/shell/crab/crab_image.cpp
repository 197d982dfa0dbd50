// makeCrabImage: exact area coverage of each filled cell over the pixel grid.
#include "shell/crab/crab_image.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tidepool {
namespace {

// One entry per character (code point) of a UTF-8 row: whether it is "O". Continuation bytes
// start no character.
std::vector<bool> filledCells(std::string_view row) {
    std::vector<bool> cells;
    for (char byte : row) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            cells.push_back(byte == 'O');
        }
    }
    return cells;
}

int pixelsFor(double points, double scale) {
    // A small tolerance keeps exact products such as 24.000000001 from gaining a pixel.
    return static_cast<int>(std::ceil(points * scale - 1e-9));
}

// Adds the cell covering [x0, x1) × [y0, y1) pixels to `coverage`.
void addCell(std::vector<double>& coverage, int width, int height, double x0, double x1, double y0,
             double y1) {
    const int firstColumn = std::max(0, static_cast<int>(std::floor(x0)));
    const int lastColumn = std::min(width, static_cast<int>(std::ceil(x1)));
    const int firstRow = std::max(0, static_cast<int>(std::floor(y0)));
    const int lastRow = std::min(height, static_cast<int>(std::ceil(y1)));
    for (int y = firstRow; y < lastRow; ++y) {
        const double coveredY = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
        for (int x = firstColumn; x < lastColumn; ++x) {
            const double coveredX = std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x));
            coverage[static_cast<size_t>(y) * width + x] += coveredX * coveredY;
        }
    }
}

} // namespace

uint32_t ArgbBitmap::pixel(int x, int y) const {
    return pixels[static_cast<size_t>(y) * width + x];
}

ArgbBitmap makeCrabImage(const SpritePattern& pattern, double scale) {
    ArgbBitmap bitmap;
    bitmap.scale = scale;
    if (pattern.empty()) {
        return bitmap;
    }
    const double columns = static_cast<double>(filledCells(pattern.front()).size());
    bitmap.width = pixelsFor(columns * CRAB_CELL_POINTS, scale);
    bitmap.height = pixelsFor(static_cast<double>(pattern.size()) * CRAB_CELL_POINTS, scale);
    const size_t pixelCount = static_cast<size_t>(bitmap.width) * bitmap.height;
    std::vector<double> coverage(pixelCount, 0.0);
    const double cell = CRAB_CELL_POINTS * scale;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const std::vector<bool> cells = filledCells(pattern[i]);
        for (size_t j = 0; j < cells.size(); ++j) {
            if (cells[j]) {
                addCell(coverage, bitmap.width, bitmap.height, j * cell, (j + 1) * cell, i * cell,
                        (i + 1) * cell);
            }
        }
    }
    bitmap.pixels.resize(pixelCount, 0);
    for (size_t p = 0; p < pixelCount; ++p) {
        const long alpha = std::lround(std::min(coverage[p], 1.0) * 255.0);
        if (alpha > 0) {
            bitmap.pixels[p] = (static_cast<uint32_t>(alpha) << 24) | (CRAB_FILL_ARGB & 0xFFFFFF);
        }
    }
    return bitmap;
}

} // namespace tidepool
