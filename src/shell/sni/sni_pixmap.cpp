// Converting images into the StatusNotifierItem pixmap byte layout.
#include "shell/sni/sni_pixmap.h"

namespace tidepool {

QByteArray argbToNetworkOrder(std::span<const uint32_t> pixels) {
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

} // namespace tidepool
