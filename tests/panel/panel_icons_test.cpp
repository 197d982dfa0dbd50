// The footer's symbols, drawn without any icon theme.
#include "panel/panel_icons.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tidepool {
namespace {

constexpr int side = 40;

QImage drawSymbol(void (*paintSymbol)(QPainter&, const QRectF&, const QColor&)) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, QRectF(0, 0, side, side), Qt::black);
    return image;
}

bool inked(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) > 128;
}

TEST(PanelIcons, BarChartHasThreeBarsRisingToTheRight) {
    const QImage image = drawSymbol(paintBarChartSymbol);
    // Walk one row near the bottom: three separate inked runs.
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < side; ++x) {
        const bool ink = inked(image, x, side - 3);
        runs += ink && !inRun;
        inRun = ink;
    }
    EXPECT_EQ(runs, 3);
    // Each bar is taller than the one on its left.
    auto top = [&](int x) {
        for (int y = 0; y < side; ++y) {
            if (inked(image, x, y)) {
                return y;
            }
        }
        return side;
    };
    const int left = top(side * 13 / 100);
    const int middle = top(side / 2);
    const int right = top(side * 87 / 100);
    EXPECT_GT(left, middle);
    EXPECT_GT(middle, right);
}

TEST(PanelIcons, PowerIsARingOpenAtTheTopWithAStrokeIntoTheGap) {
    const QImage image = drawSymbol(paintPowerSymbol);
    const int cx = side / 2;
    // The stroke runs down the middle from the top.
    EXPECT_TRUE(inked(image, cx, 3));
    EXPECT_TRUE(inked(image, cx, side / 3));
    // The ring is closed at the bottom and on both sides, open beside the stroke at the top.
    EXPECT_TRUE(inked(image, cx, side - 3));
    EXPECT_TRUE(inked(image, 3, side * 55 / 100));
    EXPECT_TRUE(inked(image, side - 4, side * 55 / 100));
    EXPECT_FALSE(inked(image, cx - 7, 7));
    EXPECT_FALSE(inked(image, cx + 7, 7));
    // Hollow inside.
    EXPECT_FALSE(inked(image, cx - 8, side * 65 / 100));
}

// Drawn in the screen's own pixels, 12 logical pixels wide whatever the ratio.
TEST(PanelIcons, IconsDrawAtAnyPixelRatio) {
    for (const QIcon& icon : {barChartIcon(Qt::black), powerIcon(Qt::black)}) {
        for (qreal ratio : {1.0, 1.5, 2.0}) {
            const QPixmap pixmap = icon.pixmap(QSize(12, 12), ratio);
            EXPECT_EQ(pixmap.width(), qRound(12 * ratio)) << ratio;
            EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(12, 12)) << ratio;
            const QImage image = pixmap.toImage();
            int ink = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    ink += qAlpha(image.pixel(x, y)) > 128;
                }
            }
            EXPECT_GT(ink, image.width());
        }
    }
}

} // namespace
} // namespace tidepool
