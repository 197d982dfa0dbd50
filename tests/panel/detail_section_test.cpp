// The reset line of a detail section: where it is drawn and in which colours, and a panel without
// resets that stays exactly as it was.
#include "panel/detail_section.h"
#include "panel/gradient_color.h"
#include "panel/panel_style.h"
#include "panel/panel_view.h"
#include "panel_fixture.h"
#include "pixel_probe.h"
#include "support/env_setting.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

namespace tidepool {
namespace {

using namespace std::chrono;

// Friday 2026-01-02 12:07 UTC.
const Instant now = sys_days{year{2026} / 1 / 2} + hours(12) + minutes(7);

QImage drawPanel(PanelView& panel) {
    panel.finishAnimations();
    panel.adjustSize();
    return test::renderWidget(panel);
}

// The sample panel as the service reports it: the 5-hour window resets in 2 h 13 min and runs
// out at 13:05, the 7-day window resets on Monday and lasts.
PanelState serviceState() {
    PanelState state = test::samplePanelState();
    state.updatedString = QStringLiteral("12:07:00  \u00B7  API");
    state.now = now;
    state.usage.resets5h = now + hours(2) + minutes(13);
    state.projected5h = now + minutes(58);
    state.usage.resets7d = now + days(3) + hours(4);
    return state;
}

const QLabel* label(const PanelView& panel, const char* section, const char* name) {
    return panel.findChild<DetailSection*>(section)->findChild<QLabel*>(name);
}

// The most strongly inked pixel of the label's text (the one farthest from the background in
// blue, which both ramp colours and the grey text lack), and how far it is inked (0 to 1).
struct Ink {
    QColor pixel;
    double coverage = 0.0;
};

Ink strongestInk(const QImage& image, const PanelView& panel, const QLabel& label,
                 const QColor& color) {
    const QColor back = panel.palette().color(QPalette::Window);
    const QRect place(label.mapTo(&panel, QPoint(0, 0)), label.size());
    Ink ink;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double coverage =
                double(back.blue() - pixel.blue()) / (back.blue() - color.blue());
            if (coverage > ink.coverage) {
                ink = {pixel, coverage};
            }
        }
    }
    return ink;
}

// Whether the label's text is drawn in `color`: its strongest pixel is `color` laid over the
// background at that pixel's coverage, channel by channel.
bool drawnIn(const QImage& image, const PanelView& panel, const QLabel& label,
             const QColor& color) {
    const QColor back = panel.palette().color(QPalette::Window);
    const Ink ink = strongestInk(image, panel, label, color);
    const double a = std::min(ink.coverage, 1.0);
    const auto mix = [a](int over, int under) { return int(under + a * (over - under) + 0.5); };
    const QColor expected(mix(color.red(), back.red()), mix(color.green(), back.green()),
                          mix(color.blue(), back.blue()));
    return ink.coverage > 0.5 && test::closeTo(ink.pixel, expected, 6);
}

TEST(ResetLine, ServiceFiguresShowTheResetsAndTheProjectionInTheHigherUsagesColour) {
    const test::EnvSetting zone("TZ", "UTC0");
    PanelView panel(serviceState());
    const QImage image = drawPanel(panel);
    test::keepShot(image, "panel-resets");

    const QLabel* resets5h = label(panel, "detail5h", "resetsAt");
    const QLabel* runsOut5h = label(panel, "detail5h", "runsOut");
    const QLabel* resets7d = label(panel, "detail7d", "resetsAt");
    const QLabel* runsOut7d = label(panel, "detail7d", "runsOut");
    ASSERT_TRUE(resets5h && runsOut5h && resets7d && runsOut7d);
    EXPECT_EQ(resets5h->text().toStdString(), "resets 14:20 \u00B7 in 2 h 13 min");
    EXPECT_EQ(runsOut5h->text().toStdString(), "runs out 13:05");
    EXPECT_EQ(resets7d->text().toStdString(), "resets Mon 16:07 \u00B7 in 3 d 4 h");
    EXPECT_TRUE(resets5h->isVisibleTo(&panel) && runsOut5h->isVisibleTo(&panel) &&
                resets7d->isVisibleTo(&panel));
    EXPECT_FALSE(runsOut7d->isVisibleTo(&panel));
    EXPECT_TRUE(test::fontDrawsText(resets5h->font(), resets5h->text()));
    EXPECT_TRUE(test::fontDrawsText(resets7d->font(), resets7d->text()));

    // The line sits between the bar and the first model row, inside the section.
    const auto* detail5h = panel.findChild<DetailSection*>("detail5h");
    const QWidget* line = detail5h->findChild<QWidget*>("resetLine");
    const QWidget* bar = detail5h->findChild<QWidget*>("usageBar");
    const QWidget* firstRow = detail5h->findChild<QWidget*>("modelName")->parentWidget();
    EXPECT_GT(line->y(), bar->y() + bar->height() - 1);
    EXPECT_LT(line->y() + line->height(), firstRow->y() + 1);

    // The projection in the ramp's colour of the higher fraction (0.4567, the week's), not of
    // its own window's 0.29; the reset text in the secondary colour, with none of the ramp.
    const QColor higher = gradientColor(0.4567);
    const QColor own = gradientColor(0.29);
    ASSERT_FALSE(test::closeTo(higher, own, 10));
    EXPECT_TRUE(drawnIn(image, panel, *runsOut5h, higher));
    EXPECT_FALSE(drawnIn(image, panel, *runsOut5h, own));
    EXPECT_FALSE(drawnIn(image, panel, *resets5h, higher));
    int inkedReset = 0;
    const QColor back = panel.palette().color(QPalette::Window);
    const QRect place(resets5h->mapTo(&panel, QPoint(0, 0)), resets5h->size());
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            inkedReset += !test::closeTo(image.pixelColor(x, y), back, 10);
        }
    }
    EXPECT_GT(inkedReset, 50);
}

TEST(ResetLine, WithoutResetsThePanelIsPixelForPixelAsBefore) {
    const PanelState local = test::samplePanelState();
    PanelView before(local);
    const QImage expected = drawPanel(before);

    // The same panel after showing the service's lines and going back to the local estimate.
    PanelView panel(serviceState());
    const QImage withResets = drawPanel(panel);
    EXPECT_GT(withResets.height(), expected.height());
    PanelState back = local;
    back.now = now;
    panel.setState(back);
    EXPECT_EQ(drawPanel(panel), expected);

    // Resets that have passed draw no line either.
    PanelState passed = local;
    passed.now = now;
    passed.usage.resets5h = now - minutes(1);
    passed.usage.resets7d = now;
    PanelView passedPanel(passed);
    EXPECT_EQ(drawPanel(passedPanel), expected);
}

} // namespace
} // namespace tidepool
