// The five bands drawn offscreen from fixed states.
#include "panel/arc_gauge.h"
#include "panel/detail_section.h"
#include "panel/gradient_color.h"
#include "panel/model_row.h"
#include "panel/panel_style.h"
#include "panel/panel_view.h"
#include "panel/usage_bar.h"
#include "panel_fixture.h"
#include "pixel_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Draws panels built from the sample state and checks them in two ways: through child widgets
// looked up by type or object name, and through pixels of an offscreen image. Tests that change
// the state call setState and then drawPanel again, because drawPanel ends the animations and fits
// the panel to its content before rendering; heights and pixels read earlier would belong to the
// previous state. Image coordinates are the panel's own, so a child's position goes through mapTo
// before its pixels are read.
QImage drawPanel(PanelView& panel) {
    panel.finishAnimations();
    panel.adjustSize();
    return test::renderWidget(panel);
}

QStringList rowNames(const QWidget& section) {
    QStringList names;
    // findChildren also returns hidden rows, so the names match the models only if rows no longer
    // needed have left the section instead of just being hidden.
    for (const ModelRow* row : section.findChildren<ModelRow*>()) {
        names << row->findChild<QLabel*>("modelName")->text();
    }
    return names;
}

TEST(PanelView, IsFixedWidthAndAsTallAsItsBands) {
    PanelState state = test::samplePanelState();
    PanelView panel(state);
    const QImage image = drawPanel(panel);
    test::keepShot(image, "panel");
    EXPECT_EQ(image.width(), PanelView::PANEL_WIDTH);
    const int full = panel.height();

    // Only the model lists are emptied, so the drop in height below comes from the rows alone
    // while the width stays fixed.
    state.usage.w5h.byModel.clear();
    state.usage.w7d.byModel.clear();
    panel.setState(state);
    drawPanel(panel);
    EXPECT_EQ(panel.width(), PanelView::PANEL_WIDTH);
    EXPECT_LT(panel.height(), full);
    test::keepShot(drawPanel(panel), "panel-no-models");
    // Each bar spans the section's content, the width less 14 on either side.
    for (const UsageBar* bar : panel.findChildren<UsageBar*>()) {
        EXPECT_EQ(bar->width(), PanelView::PANEL_WIDTH - 2 * 14);
    }
}

TEST(PanelView, ShowsTheFirstThreeModelsOfAWindowInOrder) {
    PanelState state = test::samplePanelState();
    PanelView panel(state);
    drawPanel(panel);
    // Both section pointers are fetched once and used again after setState, which therefore has to
    // update the existing sections and not replace them.
    auto* detail5h = panel.findChild<DetailSection*>("detail5h");
    const auto* detail7d = panel.findChild<DetailSection*>("detail7d");
    EXPECT_EQ(rowNames(*detail5h), QStringList({"opus-4", "sonnet-4", "haiku-3"}));
    EXPECT_EQ(rowNames(*detail7d), QStringList({"opus-4", "sonnet-4"}));
    const int threeRowsHeight = detail5h->height();

    // The dots, in the section's colour at 0.7 opacity, one per row.
    const QImage image = detail5h->grab().toImage();
    // Works out the blended colour per channel, with 0.5 added so that the cast rounds to nearest:
    // 78 over a background of 255 gives 54.6 + 76.5 + 0.5, cut to 131.
    const QColor dot = [&] {
        const QColor ramp = gradientColor(state.usage.fraction5h);
        const QColor back = panel.palette().color(QPalette::Window);
        auto mix = [](int a, int b) { return static_cast<int>(a * 0.7 + b * 0.3 + 0.5); };
        return QColor(mix(ramp.red(), back.red()), mix(ramp.green(), back.green()),
                      mix(ramp.blue(), back.blue()));
    }();
    int dots = 0;
    bool inDot = false;
    for (int y = 0; y < image.height(); ++y) {
        // Samples the single column two pixels past the 14-pixel margin, which crosses the dots. A
        // dot is counted on the row where its colour starts, so one that is several pixels tall
        // still adds one.
        const bool here = test::closeTo(image.pixelColor(14 + 2, y), dot, 6);
        dots += here && !inDot;
        inDot = here;
    }
    EXPECT_EQ(dots, 3);

    // Five models become three. The two dropped were beyond the three that are shown, so the
    // height must not change; cutting the list to one model below must shrink it.
    state.usage.w5h.byModel.erase(state.usage.w5h.byModel.begin() + 3,
                                  state.usage.w5h.byModel.end());
    panel.setState(state);
    drawPanel(panel);
    EXPECT_EQ(detail5h->height(), threeRowsHeight);
    state.usage.w5h.byModel.erase(state.usage.w5h.byModel.begin() + 1,
                                  state.usage.w5h.byModel.end());
    panel.setState(state);
    drawPanel(panel);
    EXPECT_EQ(rowNames(*detail5h), QStringList({"opus-4"}));
    EXPECT_LT(detail5h->height(), threeRowsHeight);
}

TEST(PanelView, TotalsReadTokensSlashMessages) {
    const struct {
        int64_t tokens;
        int64_t messages;
        const char* text;
    } cases[] = {
        {12760000, 412, "12.8M  /  412 msgs"},
        {999, 0, "999  /  0 msgs"},
        {45300, 1234567, "45K  /  1234567 msgs"},
    };
    // In these cases millions keep one decimal (12760000 gives 12.8M), thousands keep none (45300
    // gives 45K) and 999 is printed as it is. The message count is never shortened, even at
    // 1234567.
    for (const auto& c : cases) {
        PanelState state = test::samplePanelState();
        state.usage.w7d.tokens = c.tokens;
        state.usage.w7d.messages = c.messages;
        PanelView panel(state);
        const auto* totals =
            panel.findChild<DetailSection*>("detail7d")->findChild<QLabel*>("sectionTotals");
        EXPECT_EQ(totals->text().toStdString(), c.text);
    }
}

TEST(PanelView, BarsAndGaugesForNoneAndTooMuch) {
    PanelState state = test::samplePanelState();
    state.usage.fraction5h = 0.0;
    state.usage.fraction7d = 1.3;
    PanelView panel(state);
    const QImage image = drawPanel(panel);
    test::keepShot(image, "panel-none-and-over");
    // Counts the columns along the bar's middle row that are within 8 steps per channel of the
    // given fill colour.
    auto fillColumns = [&](const char* section, const QColor& fill) {
        const auto* bar = panel.findChild<DetailSection*>(section)->findChild<UsageBar*>();
        const QPoint origin = bar->mapTo(&panel, QPoint(0, UsageBar::BAR_HEIGHT / 2));
        int count = 0;
        for (int x = 0; x < bar->width(); ++x) {
            count += test::closeTo(image.pixelColor(origin.x() + x, origin.y()), fill, 8);
        }
        return count;
    };
    // A fraction of zero must leave no stub of fill. At 1.3 the fill has the colour the ramp ends
    // on at 1.0.
    EXPECT_EQ(fillColumns("detail5h", gradientColor(0.0)), 0);
    EXPECT_NEAR(fillColumns("detail7d", QColor(173, 78, 78)), 262, 1);
}

TEST(PanelView, SpinnerShowsOnlyWhileLoadingAndNothingElseChanges) {
    PanelState state = test::samplePanelState();
    PanelView panel(state);
    const QImage idle = drawPanel(panel);
    state.isLoading = true;
    panel.setState(state);
    const QImage loading = drawPanel(panel);
    test::keepShot(loading, "panel-loading");
    state.isLoading = false;
    panel.setState(state);
    const QImage idleAgain = drawPanel(panel);

    // The loop below uses the idle image's bounds to read both images, so a difference in size has
    // to stop the test here.
    ASSERT_EQ(idle.size(), loading.size());
    EXPECT_EQ(idle, idleAgain);
    const QWidget* header = panel.findChild<QWidget*>("header");
    const QWidget* spinner = panel.findChild<QWidget*>("spinner");
    ASSERT_TRUE(header && spinner);
    // The spinner's place at the header's right edge: inked only while loading.
    const QRect place(spinner->mapTo(&panel, QPoint(0, 0)), spinner->size());
    // QRect::right() is the last column inside the rectangle, hence the extra 1 after taking off
    // the 14-pixel margin.
    EXPECT_GE(place.right(), PanelView::PANEL_WIDTH - 14 - 1);
    int changed = 0;
    for (int y = 0; y < idle.height(); ++y) {
        for (int x = 0; x < idle.width(); ++x) {
            if (idle.pixel(x, y) != loading.pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(place.contains(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(changed, 10);
}

TEST(PanelView, JapaneseTextsHaveRealGlyphs) {
    PanelView panel(test::samplePanelState());
    const QFont system = panel.font();
    // Another weight can resolve to a different font face, so the title's font is checked
    // separately from the plain caption font.
    QFont sectionTitle = captionFont(system);
    sectionTitle.setWeight(QFont::DemiBold);
    const QFont dashboard = panel.findChild<QPushButton*>("dashboardButton")->font();
    EXPECT_TRUE(test::fontDrawsText(gaugeLabelFont(system), "5時間"));
    EXPECT_TRUE(test::fontDrawsText(gaugeLabelFont(system), "7日間"));
    EXPECT_TRUE(test::fontDrawsText(sectionTitle, "5時間"));
    EXPECT_TRUE(test::fontDrawsText(sectionTitle, "7日間"));
    EXPECT_TRUE(test::fontDrawsText(dashboard, "ダッシュボード"));
    EXPECT_TRUE(test::fontDrawsText(captionFont(system), "終了"));
    // The check itself can fail: no installed font draws this private-use character.
    EXPECT_FALSE(test::fontDrawsText(captionFont(system), QString::fromUcs4(U"\U000FFFFD")));
}

TEST(PanelView, ButtonsFillTheFooterAndReportTheirClicks) {
    PanelView panel(test::samplePanelState());
    drawPanel(panel);
    auto* dashboard = panel.findChild<QPushButton*>("dashboardButton");
    auto* quit = panel.findChild<QPushButton*>("quitButton");
    ASSERT_TRUE(dashboard && quit);
    EXPECT_EQ(dashboard->text().toStdString(), "ダッシュボード");
    EXPECT_TRUE(quit->text().isEmpty());
    EXPECT_FALSE(quit->icon().isNull());
    EXPECT_EQ(dashboard->width() + 8 + quit->width(), PanelView::PANEL_WIDTH - 2 * 14);
    EXPECT_GT(dashboard->width(), 3 * quit->width());

    // The spies listen to the panel's signals, not the buttons' own, so this also checks that each
    // click is passed on, and only as its own signal.
    QSignalSpy dashboardClicks(&panel, &PanelView::dashboardClicked);
    QSignalSpy quitClicks(&panel, &PanelView::quitClicked);
    QTest::mouseClick(dashboard, Qt::LeftButton);
    EXPECT_EQ(dashboardClicks.count(), 1);
    EXPECT_EQ(quitClicks.count(), 0);
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(quitClicks.count(), 1);
    EXPECT_EQ(dashboardClicks.count(), 1);
}

TEST(PanelView, MaterialIsTheWindowColourOpaqueUnlessTranslucent) {
    PanelView panel(test::samplePanelState());
    const QColor window = panel.palette().color(QPalette::Window);
    const QImage opaque = drawPanel(panel);
    // Pixel (2, 2) lies within the margin, clear of text and bars, so it shows the background
    // alone.
    EXPECT_EQ(opaque.pixelColor(2, 2), window);
    panel.setTranslucentMaterial(true);
    QImage seeThrough(panel.size(), QImage::Format_ARGB32_Premultiplied);
    seeThrough.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the window's background
    // first. The alpha read below then comes from what the panel paints itself onto the
    // transparent image.
    panel.render(&seeThrough, QPoint(), QRegion(), QWidget::DrawChildren);
    const int alpha = seeThrough.pixelColor(2, 2).alpha();
    EXPECT_LT(alpha, 255);
    EXPECT_GT(alpha, 200);
}

} // namespace
} // namespace tidepool
