// Icon bitmaps in the form StatusNotifierItem hosts read: ARGB32 words in network byte order.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <span>

namespace tidepool {

struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray data; // width × height × 4 bytes, rows from the top, each pixel A R G B

    bool operator==(const SniPixmap&) const = default;
};

// Each 0xAARRGGBB word (straight alpha) as its four bytes, most significant first.
QByteArray argbToNetworkOrder(std::span<const uint32_t> pixels);

// The image in straight-alpha ARGB32 whatever its format, then in network byte order. A null
// image gives an empty pixmap.
SniPixmap sniPixmapFromImage(const QImage& image);

// The image at half its width and height (rounded up), each pixel the average of the 2 × 2
// block it covers, with colours weighted by their alpha: a crab frame drawn at 2× becomes the
// frame at 1×, with the half-covered edge pixels that drawing at 1× gives. Straight-alpha ARGB32.
QImage halvedImage(const QImage& image);

} // namespace tidepool
