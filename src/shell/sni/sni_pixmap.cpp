// Converting images into the StatusNotifierItem pixmap byte layout.
#include "shell/sni/sni_pixmap.h"

namespace tidepool {

// Turns images into the bytes a StatusNotifierItem host reads and makes half-size frames.
// sniPixmapFromImage settles the pixel format, then sends each scan line through
// argbToNetworkOrder, whose shifts put alpha first whatever the machine's byte order. halvedImage
// averages in premultiplied form and returns straight alpha, so its result can go to
// sniPixmapFromImage like any other image.
QByteArray argbToNetworkOrder(std::span<const uint32_t> pixels) {
    // The buffer can start uninitialised because the loop writes four bytes for each pixel counted
    // here.
    QByteArray bytes(static_cast<qsizetype>(pixels.size() * 4), Qt::Uninitialized);
    char* out = bytes.data();
    for (uint32_t pixel : pixels) {
        *out++ = static_cast<char>((pixel >> 24) & 0xFF);
        *out++ = static_cast<char>((pixel >> 16) & 0xFF);
        *out++ = static_cast<char>((pixel >> 8) & 0xFF);
        *out++ = static_cast<char>(pixel & 0xFF);
    }
    return bytes;
}

SniPixmap sniPixmapFromImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap pixmap{argb.width(), argb.height(), {}};
    pixmap.data.reserve(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        pixmap.data.append(argbToNetworkOrder({row, static_cast<size_t>(argb.width())}));
    }
    return pixmap;
}

QImage halvedImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    // Premultiplied colours keep transparent pixels from darkening the average. One opaque red
    // pixel among three clear ones sums to 255 in both alpha and red, so both become 64, which is
    // still pure red once converted back to straight alpha.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A width of 5 gives 3 columns; the last reads source columns 4 and 5, and 5 is skipped.
    QImage half((source.width() + 1) / 2, (source.height() + 1) / 2,
                QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < half.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(half.scanLine(y));
        for (int x = 0; x < half.width(); ++x) {
            int sums[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int sx = 2 * x + dx;
                    const int sy = 2 * y + dy;
                    if (sx >= source.width() || sy >= source.height()) {
                        continue; // missing pixels past an odd edge count as transparent
                    }
                    const QRgb pixel = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
                    sums[0] += qAlpha(pixel);
                    sums[1] += qRed(pixel);
                    sums[2] += qGreen(pixel);
                    sums[3] += qBlue(pixel);
                }
            }
            // Adding 2 rounds to nearest. The divisor stays 4 at odd edges, so two opaque pixels
            // give alpha (510 + 2) / 4 = 128.
            out[x] =
                qRgba((sums[1] + 2) / 4, (sums[2] + 2) / 4, (sums[3] + 2) / 4, (sums[0] + 2) / 4);
        }
    }
    return half.convertToFormat(QImage::Format_ARGB32);
}

} // namespace tidepool
