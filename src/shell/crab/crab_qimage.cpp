// Copying the crab bitmap into a QImage.
#include "shell/crab/crab_qimage.h"

#include "shell/crab/crab_image.h"

#include <cstring>

namespace tidepool {

// Renders the pattern with makeCrabImage, then copies the pixels unconverted into an image of the
// same size, as both sides hold 0xAARRGGBB words.
QImage crabQImage(const SpritePattern& pattern, double scale) {
    const ArgbBitmap bitmap = makeCrabImage(pattern, scale);
    QImage image(bitmap.width, bitmap.height, QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.height; ++y) {
        // The source rows are packed without gaps, so row y starts at y × width; the target row's
        // address comes from QImage, which owns its buffer's layout.
        std::memcpy(image.scanLine(y), bitmap.pixels.data() + static_cast<size_t>(y) * bitmap.width,
                    static_cast<size_t>(bitmap.width) * sizeof(uint32_t));
    }
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace tidepool
