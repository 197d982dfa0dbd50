// The application icon: the relaxed crab drawn crisply, centred in a transparent square.
#pragma once

#include <QImage>

namespace tidepool {

// The icon sizes installed into the hicolor theme, in pixels.
inline constexpr int CRAB_ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// A `size` × `size` straight-alpha ARGB32 image holding relaxed crab frame 0 with every cell a
// whole number of pixels (the largest that keeps the crab within 90 % of the width, at least
// one), centred; the rest is transparent. A size below 1 gives a null image.
QImage crabIconImage(int size);

} // namespace tidepool
