// ContentView bound to a real StatsModel whose loader the test controls.
#include "counting_loader.h"
#include "model/stats_model.h"
#include "panel/arc_gauge.h"
#include "panel/content_view.h"
#include "panel/detail_section.h"
#include "panel/panel_view.h"
#include "pixel_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace tidepool {
namespace {

using namespace std::chrono_literals;

// Long enough that the model's own timer never fires during a test.
constexpr auto noTimer = std::chrono::hours(1);

// Only the fractions vary between tests. The week has four models, one more than the detail
// section lists, and their tokens add up to its 2300000 total.
UsageData snapshot(double fraction5h, double fraction7d) {
    UsageData data;
    data.fraction5h = fraction5h;
    data.fraction7d = fraction7d;
    data.w5h.tokens = 5400;
    data.w5h.messages = 3;
    data.w5h.byModel = {{"opus-4", 5000}, {"haiku-3", 400}};
    data.w7d.tokens = 2300000;
    data.w7d.messages = 77;
    data.w7d.byModel = {
        {"sonnet-4", 2000000}, {"opus-4", 200000}, {"haiku-3", 90000}, {"opus-3", 10000}};
    return data;
}

// Runs the event loop until the loader has been called exactly `loaderCalls` times and no loading
// state is set; an extra call makes it time out and return false. A refresh that sets no loading
// state may still be in flight when this returns true, so tests that need its figures wait for the
// figures themselves.
bool settle(const StatsModel& model, int loaderCalls, const test::CountingLoader& loader) {
    return QTest::qWaitFor([&] { return loader.calls() == loaderCalls && !model.isLoading(); },
                           5000);
}

// Keeps the order in which the section holds its labels, so callers check ranking as well as
// names.
QStringList rowNames(const QWidget& section) {
    QStringList names;
    for (const QLabel* name : section.findChildren<QLabel*>("modelName")) {
        names << name->text();
    }
    return names;
}

TEST(ContentView, EveryShowingRefreshesTheModelOnce) {
    test::CountingLoader loader;
    StatsModel model(loader.loader(), noTimer);
    ASSERT_TRUE(settle(model, 1, loader));
    ContentView view(&model);
    EXPECT_EQ(loader.calls(), 1); // being built does not refresh

    // The model's own first load is call 1, so the three showings bring the count to 2, 3 and 4.
    for (int showing = 1; showing <= 3; ++showing) {
        view.show();
        ASSERT_TRUE(settle(model, 1 + showing, loader)) << showing;
        view.hide();
        // Lets anything queued by hiding run, so that a refresh on hide would show up in the
        // count.
        QCoreApplication::processEvents();
        EXPECT_EQ(loader.calls(), 1 + showing);
    }
}

TEST(ContentView, RebuildsFromTheModelAfterEachChange) {
    test::CountingLoader loader;
    loader.setSnapshot(snapshot(0.29, 1.5));
    StatsModel model(loader.loader(), noTimer);
    ASSERT_TRUE(settle(model, 1, loader));
    ContentView view(&model);
    auto* gauge5h = view.findChild<ArcGauge*>("gauge5h");
    auto* gauge7d = view.findChild<ArcGauge*>("gauge7d");
    EXPECT_EQ(gauge5h->value(), 0.29);
    // A fraction above one reaches the gauge uncapped.
    EXPECT_EQ(gauge7d->value(), 1.5);

    // Coming on screen, the panel refreshes the model, quietly.
    loader.setSnapshot(snapshot(0.5, 0.25));
    view.show();
    // Waits for the figure because this refresh sets no loading state that would mark its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gauge5h->value() == 0.5; }, 5000));
    EXPECT_EQ(loader.calls(), 2);
    EXPECT_EQ(gauge7d->value(), 0.25);
    const auto* detail7d = view.findChild<DetailSection*>("detail7d");
    // The fourth model, opus-3, is left out, while the totals below still count its tokens.
    EXPECT_EQ(rowNames(*detail7d), QStringList({"sonnet-4", "opus-4", "haiku-3"}));
    EXPECT_EQ(detail7d->findChild<QLabel*>("sectionTotals")->text().toStdString(),
              "2.3M  /  77 msgs");
    EXPECT_EQ(view.findChild<QLabel*>("headerUpdated")->text(), model.updatedString());

    // Brings the gauges to their final position, so the picture does not catch them halfway.
    view.panel()->finishAnimations();
    test::keepShot(test::renderWidget(view), "content-view");
}

TEST(ContentView, OffScreenItWaitsForTheShowingAndComesUpWithTheLatestFigures) {
    test::CountingLoader loader;
    loader.setSnapshot(snapshot(0.29, 0.5));
    StatsModel model(loader.loader(), noTimer);
    ASSERT_TRUE(settle(model, 1, loader));
    ContentView view(&model);
    auto* gauge5h = view.findChild<ArcGauge*>("gauge5h");
    const auto* header = view.findChild<QLabel*>("headerUpdated");

    // Two publications while closed: the panel keeps what it showed.
    int loads = 1;
    for (const double fraction5h : {0.2, 0.3}) {
        loader.setSnapshot(snapshot(fraction5h, 0.5));
        model.refresh();
        ASSERT_TRUE(settle(model, ++loads, loader));
        // Gives a rebuild queued by the publication its chance to run, so the check after the loop
        // shows that the view held back.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(gauge5h->value(), 0.29);

    // Whoever shows it brings it up to date first.
    view.rebuildIfStale();
    // Only the later publication counts; 0.2 is never shown.
    EXPECT_EQ(gauge5h->value(), 0.3);
    EXPECT_EQ(header->text(), model.updatedString());

    // A view shown without that call is current from its first drawing too.
    loader.setSnapshot(snapshot(0.45, 0.5));
    model.refresh();
    ASSERT_TRUE(settle(model, ++loads, loader));
    QCoreApplication::processEvents();
    view.show();
    // Checked with no event processing after show(), so the rebuild has to happen within the
    // showing itself.
    EXPECT_EQ(gauge5h->value(), 0.45);

    // On screen, each publication reaches it.
    ASSERT_TRUE(settle(model, ++loads, loader));
    loader.setSnapshot(snapshot(0.6, 0.5));
    model.refresh();
    ASSERT_TRUE(settle(model, ++loads, loader));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gauge5h->value() == 0.6; }, 5000));
}

TEST(ContentView, TheStateCarriesTheModelsResetsAndTheirProjectionsFromNow) {
    test::CountingLoader loader;
    UsageData data = snapshot(0.5, 0.1);
    data.isAPISource = true;
    // Taken before the model loads, so the time spent loading counts as elapsed time in the bounds
    // further down.
    const Instant loaded = currentInstant();
    // Half the 5-hour budget in the window's first hour; a tenth of the week's in six days.
    data.resets5h = loaded + std::chrono::hours(4);
    data.resets7d = loaded + std::chrono::hours(24);
    loader.setSnapshot(data);
    StatsModel model(loader.loader(), noTimer);
    ASSERT_TRUE(settle(model, 1, loader));

    const Instant before = currentInstant();
    const PanelState state = panelStateOf(model);
    const Instant after = currentInstant();
    // The state's clock reading must fall within the call, which shows that it is taken afresh and
    // not kept from the load.
    EXPECT_GE(state.now, before);
    EXPECT_LE(state.now, after);
    EXPECT_EQ(state.usage.resets5h, data.resets5h);
    EXPECT_EQ(state.usage.resets7d, data.resets7d);
    ASSERT_TRUE(state.projected5h);
    // Out at start + 2 × elapsed: an hour after now, give or take the test's own time.
    EXPECT_GE(*state.projected5h, before + std::chrono::hours(1) - (before - loaded));
    EXPECT_LE(*state.projected5h, after + std::chrono::hours(1) + (after - loaded));
    // A tenth used in six days would last sixty days from the window's start, far past the reset
    // one day away, so there is no projection.
    EXPECT_FALSE(state.projected7d);

    // This snapshot has no reset times, and without them there can be no projection either. It
    // also shows that the earlier ones do not linger.
    loader.setSnapshot(snapshot(0.5, 0.1));
    model.refresh();
    ASSERT_TRUE(settle(model, 2, loader));
    const PanelState local = panelStateOf(model);
    EXPECT_FALSE(local.usage.resets5h || local.usage.resets7d || local.projected5h ||
                 local.projected7d);
}

// The panel coming on screen refreshes without a loading state, so it opens on the figures on
// show; a refresh that sets the state shows the spinner until its load ends.
TEST(ContentView, SpinnerFollowsTheModelsLoading) {
    test::CountingLoader loader;
    StatsModel model(loader.loader(), noTimer);
    ASSERT_TRUE(settle(model, 1, loader));
    ContentView view(&model);
    const QWidget* spinner = view.findChild<QWidget*>("spinner");
    // isHidden() tells whether the spinner itself was hidden. isVisible() would be false here in
    // any case, as the view is not on screen yet.
    EXPECT_TRUE(spinner->isHidden());

    // Holds the loads that follow, so the checks below run while the showing's load is surely
    // unfinished.
    loader.setOpen(false);
    view.show();
    // Waits for the call alone, since the load cannot finish while the loader is closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.calls() == 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(spinner->isHidden());

    // The showing's load is still held, yet this refresh has to set the loading state without
    // waiting for it.
    model.refresh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(spinner->isHidden());

    loader.setOpen(true);
    // Three calls: the model's construction, the showing and the explicit refresh.
    ASSERT_TRUE(settle(model, 3, loader));
    QCoreApplication::processEvents();
    EXPECT_TRUE(spinner->isHidden());
}

TEST(ContentView, QuitButtonRunsTheQuitActionOnlyWhenOneIsSet) {
    test::CountingLoader loader;
    StatsModel model(loader.loader(), noTimer);
    ASSERT_TRUE(settle(model, 1, loader));
    ContentView view(&model);
    auto* quit = view.findChild<QPushButton*>("quitButton");

    // Without an action the click changes nothing: no refresh, no call anywhere.
    QTest::mouseClick(quit, Qt::LeftButton);
    QCoreApplication::processEvents();
    // The view is never shown in this test, so the model's first load stays the only call.
    EXPECT_EQ(loader.calls(), 1);

    int quits = 0;
    view.setQuitAction([&] { ++quits; });
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(quits, 1);
    // A second click shows that the action stays set after it has run.
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(loader.calls(), 1);
}

TEST(ContentView, MaterialIsTranslucentOnlyInATranslucentHost) {
    for (bool translucent : {false, true}) {
        test::CountingLoader loader;
        StatsModel model(loader.loader(), noTimer);
        ASSERT_TRUE(settle(model, 1, loader));
        QWidget host(nullptr, Qt::FramelessWindowHint);
        // Set before the host is shown, because Qt needs the attribute before it creates the
        // native window.
        host.setAttribute(Qt::WA_TranslucentBackground, translucent);
        // The host owns the view and deletes it at the end of the pass. The model is declared
        // earlier and so outlives both.
        auto* view = new ContentView(&model, &host);
        host.show();
        ASSERT_TRUE(settle(model, 2, loader));
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency, and rendering without DrawWindowBackground, leaves the
        // panel's own painting as the only source of alpha in the sampled pixel.
        image.fill(Qt::transparent);
        view->panel()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int alpha = image.pixelColor(2, 2).alpha();
        if (translucent) {
            EXPECT_LT(alpha, 255);
        } else {
            EXPECT_EQ(alpha, 255);
        }
    }
}

AccountUsage account(const char* name, UsageData data) {
    return AccountUsage{.name = name, .folder = {}, .data = std::move(data)};
}

// Finds a row by its property because its text also carries changing figures. Returns null when no
// row has that name.
QPushButton* accountRow(const ContentView& view, const char* name) {
    for (QPushButton* row : view.findChildren<QPushButton*>("accountRow")) {
        if (row->property("accountName").toString() == QLatin1String(name)) {
            return row;
        }
    }
    return nullptr;
}

TEST(ContentView, AClickOnAnAccountsRowShowsThatAccount) {
    UsageData personal = snapshot(0.1, 0.2);
    // Gives this account a model list that differs from work's, so the detail rows reveal which
    // account is on show.
    personal.w7d.byModel = {{"haiku-3", 90000}};
    personal.w7d.tokens = 90000;
    personal.w7d.messages = 4;
    UsageData work = snapshot(0.6, 0.7);
    work.isAPISource = true;
    // work is the account shown, as the loader's newest line would choose it.
    const AccountsSnapshot accounts{
        .accounts = {account("personal", personal), account("work", work)}, .shown = 1};
    // The lambda refers to `accounts`, which is declared before the model and so outlives it.
    // Every load returns the same accounts, with work as the shown one.
    StatsModel model(StatsModel::AccountsLoader([&](const CancelToken&) { return accounts; }),
                     noTimer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    ContentView view(&model);
    auto* gauge5h = view.findChild<ArcGauge*>("gauge5h");
    auto* gauge7d = view.findChild<ArcGauge*>("gauge7d");
    const auto* detail7d = view.findChild<DetailSection*>("detail7d");
    const auto* updated = view.findChild<QLabel*>("headerUpdated");

    // At first the panel shows the active account, the one the title shows.
    ASSERT_FALSE(view.findChild<QWidget*>("accountRows")->isHidden());
    ASSERT_EQ(view.findChildren<QPushButton*>("accountRow").size(), 2);
    QPushButton* personalRow = accountRow(view, "personal");
    QPushButton* workRow = accountRow(view, "work");
    ASSERT_TRUE(personalRow && workRow);
    // Two separate marks: "active" names the account the title follows, the check names the one
    // the panel displays. Until a click both are on work.
    EXPECT_TRUE(workRow->property("active").toBool());
    EXPECT_FALSE(personalRow->property("active").toBool());
    EXPECT_TRUE(workRow->isChecked());
    // The text joins the name, both fractions as percentages and the source, which is API for work
    // because of its isAPISource flag.
    EXPECT_TRUE(workRow->text().contains(QString::fromUtf8("work 60%\u00B770%  \u00B7  API")));
    EXPECT_TRUE(
        personalRow->text().contains(QString::fromUtf8("personal 10%\u00B720%  \u00B7  local")));
    EXPECT_EQ(gauge5h->value(), 0.6);
    EXPECT_TRUE(updated->text().endsWith(QStringLiteral("API")));

    QTest::mouseClick(personalRow, Qt::LeftButton);
    // Read straight after the click, with no event processing: the panel switches from figures it
    // already holds.
    EXPECT_EQ(gauge5h->value(), 0.1);
    EXPECT_EQ(gauge7d->value(), 0.2);
    EXPECT_EQ(rowNames(*detail7d), QStringList({"haiku-3"}));
    EXPECT_TRUE(updated->text().endsWith(QStringLiteral("local")));
    // The active mark stays with the account the title follows; the check moves.
    personalRow = accountRow(view, "personal");
    // Both rows are looked up again, since the click rebuilds the panel and the earlier pointers
    // may no longer be the rows on show.
    workRow = accountRow(view, "work");
    EXPECT_TRUE(personalRow->isChecked());
    EXPECT_FALSE(workRow->isChecked());
    EXPECT_TRUE(workRow->property("active").toBool());

    // The choice holds through the model's next publication, taken up here before a showing.
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    QCoreApplication::processEvents();
    // The view is off screen, so the publication has not reached it yet. This call takes it up,
    // and although the new snapshot again names work, personal stays selected.
    view.rebuildIfStale();
    EXPECT_EQ(gauge5h->value(), 0.1);
    EXPECT_EQ(rowNames(*detail7d), QStringList({"haiku-3"}));

    view.panel()->finishAnimations();
    test::keepShot(test::renderWidget(view), "content-view-accounts");
}

TEST(ContentView, OneAccountHasNoAccountRows) {
    test::CountingLoader loader;
    loader.setSnapshot(snapshot(0.29, 0.5));
    StatsModel model(loader.loader(), noTimer);
    ASSERT_TRUE(settle(model, 1, loader));
    ContentView view(&model);
    // The container exists even with one account, but is hidden and holds no rows.
    EXPECT_TRUE(view.findChild<QWidget*>("accountRows")->isHidden());
    EXPECT_TRUE(view.findChildren<QPushButton*>("accountRow").empty());
    EXPECT_EQ(view.findChild<QLabel*>("headerUpdated")->text(), model.updatedString());
}

} // namespace
} // namespace tidepool
