// AppDelegate against a recording status item and a gated loader: launch order, one title per
// published snapshot, the crab's moods, clicks, the menu, About, usage alerts and
// quitting.
#include "fake_status_item.h"
#include "support/env_setting.h"
#include "support/event_wait.h"
#include "support/gated_loader.h"
#include "support/stand_in.h"
#include "support/temp_tree.h"

#include "panel/arc_gauge.h"
#include "panel/content_view.h"
#include "panel/panel_view.h"
#include "shell/app_delegate.h"
#include "shell/crab/crab_qimage.h"
#include "shell/popover/popover_host.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace tidepool {
namespace {

using test::FakeStatusItem;
using test::StatusItemLog;

const QString ELLIPSIS = QString::fromUtf8("\xE2\x80\xA6");

UsageData snapshot(double fraction5h, double fraction7d) {
    UsageData data;
    data.fraction5h = fraction5h;
    data.fraction7d = fraction7d;
    data.isAPISource = true;
    return data;
}

// The notices the shell hands over, and the panel-opening action it gave the notifier.
struct AlertLog {
    std::vector<AlertNotice> notices;
    std::function<void()> openPanel;
    int notifiersMade = 0;
};

// A screen lock that stays unlocked.
class FakeScreenLock : public ScreenLock {};

// A session whose idle time nothing knows.
class SilentSessionIdle : public SessionIdle {
public:
    void ask(Answer answer) override { answer(std::nullopt); }
};

class RecordingNotifier : public AlertNotifier {
public:
    explicit RecordingNotifier(std::shared_ptr<AlertLog> log) : log_(std::move(log)) {}
    void notify(const AlertNotice& notice) override { log_->notices.push_back(notice); }

private:
    std::shared_ptr<AlertLog> log_;
};

TidepoolConfig configWith(void (*change)(TidepoolConfig&)) {
    TidepoolConfig config;
    change(config);
    return config;
}

QImage frame(const SpriteFrames& frames, size_t index) {
    return crabQImage(frames[index], FakeStatusItem::SCALE);
}

class AppDelegateTest : public testing::Test {
protected:
    explicit AppDelegateTest(TidepoolConfig config = {})
        : delegate(ShellServices{[log = log] { return std::make_unique<FakeStatusItem>(log); },
                                 gate.loader(), [this] { return quitCommand; },
                                 [this] { ++terminations; },
                                 [alerts = alerts](std::function<void()> openPanel) {
                                     alerts->openPanel = std::move(openPanel);
                                     ++alerts->notifiersMade;
                                     return std::make_unique<RecordingNotifier>(alerts);
                                 },
                                 config, [this](int status) { exitStatuses.push_back(status); },
                                 SessionFacts{}, [] { return std::make_unique<FakeScreenLock>(); },
                                 [] { return std::make_unique<SilentSessionIdle>(); }}) {
        QObject::connect(&delegate.model(), &StatsModel::snapshotPublished,
                         [this] { ++published; });
    }

    ~AppDelegateTest() override {
        if (delegate.popover() != nullptr) {
            delegate.popover()->close();
        }
    }

    FakeStatusItem& item() { return static_cast<FakeStatusItem&>(*delegate.statusItem()); }

    // Returns once every delivery and frame step queued so far has run.
    void drain() { test::drainMainThreadJobs(); }

    // The delegate's crab timers that would still step the crab.
    int runningCrabTimers() const {
        int running = 0;
        for (const QTimer* timer : delegate.findChildren<QTimer*>(QStringLiteral("crabFrames"))) {
            running += timer->isActive() ? 1 : 0;
        }
        return running;
    }

    // Lets load number `call` finish with `data` and waits until the model shows it.
    // Refreshes that leave isLoading alone (a panel's, a change's) finish without it changing,
    // so the wait is for the snapshot's publication itself.
    void finishLoad(int call, const UsageData& data) {
        ASSERT_TRUE(gate.waitForCallsStarted(call + 1));
        const int before = published;
        gate.release(call, data);
        ASSERT_TRUE(test::waitUntil([&] { return published > before; }));
        drain();
    }

    size_t titleCount() const { return log->titles().size(); }

    int published = 0; // snapshots the model has published

    std::shared_ptr<StatusItemLog> log = std::make_shared<StatusItemLog>();
    std::shared_ptr<AlertLog> alerts = std::make_shared<AlertLog>();
    test::GatedLoader gate;
    ServiceCommand quitCommand{"/bin/true", {}};
    std::atomic<int> terminations = 0;
    std::vector<int> exitStatuses;
    AppDelegate delegate;
};

TEST_F(AppDelegateTest, ModelLoadsBeforeLaunchAndLaunchShowsEllipsisWithRelaxedFrameZero) {
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    EXPECT_TRUE(delegate.model().isLoading());
    EXPECT_EQ(delegate.statusItem(), nullptr);

    delegate.applicationDidFinishLaunching();
    // Launch sets the title and the first frame, which the relaxed animation's start leaves
    // shown. The load still runs, so nothing else is set.
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[0].kind, StatusItemLog::Kind::title);
    EXPECT_EQ(log->events[0].title, ELLIPSIS);
    EXPECT_EQ(log->events[1].image, frame(crabRelaxedFrames, 0));
    EXPECT_FALSE(delegate.popover()->isShown());
    drain();
    EXPECT_EQ(log->titles(), std::vector<QString>{ELLIPSIS});

    finishLoad(0, snapshot(0.25, 0.4));
    EXPECT_EQ(log->titles(), (std::vector<QString>{ELLIPSIS, QStringLiteral("25%·40%")}));
}

TEST_F(AppDelegateTest, ASnapshotPublishedBeforeLaunchIsShownAtLaunch) {
    ASSERT_TRUE(gate.waitForCallsStarted(1));
    gate.release(0, snapshot(0.85, 0.3));
    ASSERT_TRUE(test::waitUntil([&] { return !delegate.model().isLoading(); }));

    delegate.applicationDidFinishLaunching();
    drain();
    EXPECT_EQ(log->titles(), (std::vector<QString>{ELLIPSIS, QStringLiteral("85%·30%")}));
    EXPECT_EQ(log->images().back(), frame(crabExhaustedFrames, 0));
    // It is the first snapshot the alerts see: 80 % is old news, 100 % still ahead.
    item().click(StatusItemButton::left);
    finishLoad(1, snapshot(1.0, 0.3));
    EXPECT_EQ(alerts->notices.size(), 1u);
}

TEST_F(AppDelegateTest, EachPublishedSnapshotSetsTheTitleOnceAndARefreshAloneSetsNothing) {
    delegate.applicationDidFinishLaunching();
    finishLoad(0, snapshot(0.25, 0.4));
    EXPECT_EQ(log->titles(), (std::vector<QString>{ELLIPSIS, QStringLiteral("25%·40%")}));

    // Showing the panel is what refreshes the model. While it loads, the title stays.
    item().click(StatusItemButton::left);
    ASSERT_TRUE(gate.waitForCallsStarted(2));
    drain();
    EXPECT_EQ(titleCount(), 2u);
    finishLoad(1, snapshot(0.12, 0.03));
    EXPECT_EQ(log->titles(), (std::vector<QString>{ELLIPSIS, QStringLiteral("25%·40%"),
                                                   QStringLiteral("12%·3%")}));

    // A refresh superseded by the next one publishes nothing, so only the second one's
    // snapshot reaches the title.
    delegate.popover()->close();
    item().click(StatusItemButton::left);
    ASSERT_TRUE(gate.waitForCallsStarted(3));
    delegate.popover()->close();
    item().click(StatusItemButton::left);
    ASSERT_TRUE(gate.waitForCallsStarted(4));
    gate.release(2, snapshot(0.9, 0.9));
    ASSERT_TRUE(test::waitUntil([&] { return gate.callsFinished() == 3; }));
    drain();
    finishLoad(3, snapshot(0.5, 0.5));
    EXPECT_EQ(log->titles(),
              (std::vector<QString>{ELLIPSIS, QStringLiteral("25%·40%"), QStringLiteral("12%·3%"),
                                    QStringLiteral("50%·50%")}));
    // Nor does the superseded snapshot's 90 % reach the alerts.
    EXPECT_TRUE(alerts->notices.empty());
}

TEST_F(AppDelegateTest, MoodChangeRestartsTheCrabOnceAndSameMoodLeavesItAlone) {
    delegate.applicationDidFinishLaunching();
    finishLoad(0, snapshot(0.3, 0.85));
    std::vector<QImage> images = log->images();
    ASSERT_GE(images.size(), 2u);
    EXPECT_EQ(images[0], frame(crabRelaxedFrames, 0));
    EXPECT_EQ(images[1], frame(crabExhaustedFrames, 0));

    // A second refresh with the same mood: another snapshot and no restart, so frame 0
    // is never shown twice in a row (ticks, 2 s apart, only alternate the frames).
    item().click(StatusItemButton::left);
    finishLoad(1, snapshot(0.9, 0.2));
    images = log->images();
    for (size_t i = 2; i < images.size(); ++i) {
        EXPECT_NE(images[i], images[i - 1]) << i;
        EXPECT_TRUE(images[i] == frame(crabExhaustedFrames, 0) ||
                    images[i] == frame(crabExhaustedFrames, 1))
            << i;
    }

    // Straight back to relaxed.
    delegate.popover()->close();
    item().click(StatusItemButton::left);
    const size_t before = log->images().size();
    finishLoad(2, snapshot(0.1, 0.1));
    images = log->images();
    ASSERT_GT(images.size(), before);
    EXPECT_EQ(images[before], frame(crabRelaxedFrames, 0));
}

TEST_F(AppDelegateTest, ThePanelOpensOnTheFiguresPublishedWhileItWasClosed) {
    delegate.applicationDidFinishLaunching();
    finishLoad(0, snapshot(0.3, 0.4));
    delegate.model().refresh();
    finishLoad(1, snapshot(0.55, 0.4));
    auto* gauge5h = delegate.popover()->content()->findChild<ArcGauge*>("gauge5h");
    ASSERT_NE(gauge5h, nullptr);

    // The opening's own refresh is held, so what the panel shows is what it had at opening.
    item().click(StatusItemButton::left);
    drain();
    ASSERT_TRUE(delegate.popover()->isShown());
    EXPECT_EQ(gauge5h->value(), 0.55);
}

TEST_F(AppDelegateTest, RightClickOpensANewMenuAndLeftClicksToggleThePopover) {
    delegate.applicationDidFinishLaunching();
    PopoverHost& popover = *delegate.popover();

    item().click(StatusItemButton::right);
    EXPECT_EQ(log->menus.size(), 1u);
    EXPECT_FALSE(popover.isShown());

    item().click(StatusItemButton::left);
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(log->menus.size(), 1u);
    EXPECT_EQ(popover.width(), PanelView::PANEL_WIDTH);
    // Under the item, centred on it where the screen allows.
    EXPECT_EQ(popover.geometry().top(), FakeStatusItem::anchorRect().bottom() + 1);
    EXPECT_EQ(popover.geometry().center().x(), FakeStatusItem::anchorRect().center().x());

    item().click(StatusItemButton::left);
    EXPECT_FALSE(popover.isShown());

    item().click(StatusItemButton::other);
    EXPECT_TRUE(popover.isShown());
    item().click(StatusItemButton::left);
    EXPECT_FALSE(popover.isShown());

    // Every right click builds its menu anew.
    item().click(StatusItemButton::right);
    ASSERT_EQ(log->menus.size(), 2u);
    EXPECT_NE(log->menus[0].get(), log->menus[1].get());
    const QList<QAction*> actions = log->menus[1]->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("About Tidepool"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QString::fromUtf8("終了"));
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// The press that closes the popover from outside, as the popup receives it while it holds the
// pointer.
void pressOutside(PopoverHost& popover, const QPoint& global, Qt::MouseButton button) {
    const QPointF local = popover.mapFromGlobal(QPointF(global));
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&popover, &press);
}

TEST_F(AppDelegateTest, PressOnTheItemThatClosesThePopoverOnlyClosesOrOpensTheMenu) {
    delegate.applicationDidFinishLaunching();
    PopoverHost& popover = *delegate.popover();
    const QPoint onItem = FakeStatusItem::anchorRect().center();

    item().click(StatusItemButton::left);
    ASSERT_TRUE(popover.isShown());
    pressOutside(popover, onItem, Qt::LeftButton);
    drain();
    EXPECT_FALSE(popover.isShown());
    EXPECT_TRUE(log->menus.empty());

    item().click(StatusItemButton::left);
    ASSERT_TRUE(popover.isShown());
    pressOutside(popover, onItem, Qt::RightButton);
    drain();
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(log->menus.size(), 1u);

    // Elsewhere on the screen a press just closes the popover.
    item().click(StatusItemButton::left);
    ASSERT_TRUE(popover.isShown());
    pressOutside(popover, QPoint(700, 500), Qt::RightButton);
    drain();
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(log->menus.size(), 1u);
}

TEST_F(AppDelegateTest, TheItemHearsWhenThePanelOpensAndHowEverItCloses) {
    delegate.applicationDidFinishLaunching();
    PopoverHost& popover = *delegate.popover();
    EXPECT_TRUE(log->panelOpen.empty());

    item().click(StatusItemButton::left);
    item().click(StatusItemButton::left);
    EXPECT_EQ(log->panelOpen, (std::vector<bool>{true, false}));

    // A press outside, and Escape, close it without the item being clicked.
    item().click(StatusItemButton::left);
    pressOutside(popover, QPoint(700, 500), Qt::LeftButton);
    drain();
    item().click(StatusItemButton::left);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&popover, &escape);
    drain();
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(log->panelOpen, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(AppDelegateTest, AboutShowsNameVersionAndCrabOnce) {
    delegate.applicationDidFinishLaunching();
    item().click(StatusItemButton::right);
    ASSERT_EQ(log->menus.size(), 1u);
    log->menus[0]->actions()[0]->trigger();

    QMessageBox* about = delegate.aboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_TRUE(about->text().contains(QStringLiteral("Tidepool")));
    EXPECT_TRUE(about->informativeText().contains(QStringLiteral(TIDEPOOL_VERSION)));
    const QImage icon = about->iconPixmap().toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(0xD7, 0x77, 0x57));

    // Choosing About again brings the same dialog forward.
    item().click(StatusItemButton::right);
    log->menus[1]->actions()[0]->trigger();
    EXPECT_EQ(delegate.aboutDialog(), about);
    about->close();
    EXPECT_TRUE(test::waitUntil([&] { return delegate.aboutDialog() == nullptr; }));
}

std::vector<QString> summaries(const AlertLog& alerts) {
    std::vector<QString> texts;
    for (const AlertNotice& notice : alerts.notices) {
        texts.push_back(notice.summary);
    }
    return texts;
}

TEST_F(AppDelegateTest, AlertsFollowCompletedRefreshesAndTheirActionShowsThePanel) {
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(alerts->notifiersMade, 1);
    // Above 80 % at the first snapshot: old news.
    finishLoad(0, snapshot(0.85, 0.5));
    EXPECT_TRUE(alerts->notices.empty());

    PopoverHost& popover = *delegate.popover();
    item().click(StatusItemButton::left);
    finishLoad(1, snapshot(0.9, 0.82));
    EXPECT_EQ(summaries(*alerts), std::vector<QString>{QStringLiteral("7日間: 80 % used")});
    EXPECT_EQ(alerts->notices[0].urgency, AlertUrgency::normal);

    EXPECT_EQ(alerts->notices[0].body, QString());

    // Both windows past 100 % in one refresh: one notice per crossing, each with its own
    // window's reset.
    popover.close();
    item().click(StatusItemButton::left);
    UsageData full = snapshot(1.0, 1.05);
    full.resets5h = currentInstant() + std::chrono::hours(2);
    full.resets7d = currentInstant() + std::chrono::hours(24 * 3 + 2);
    finishLoad(2, full);
    EXPECT_EQ(summaries(*alerts), (std::vector<QString>{QStringLiteral("7日間: 80 % used"),
                                                        QStringLiteral("5時間: 100 % used"),
                                                        QStringLiteral("7日間: 100 % used")}));
    ASSERT_EQ(alerts->notices.size(), 3u);
    EXPECT_TRUE(alerts->notices[1].body.contains(QStringLiteral("· in 1 h 59 min")))
        << alerts->notices[1].body.toStdString();
    EXPECT_TRUE(alerts->notices[2].body.contains(QStringLiteral("· in 3 d 1 h")))
        << alerts->notices[2].body.toStdString();
    EXPECT_EQ(alerts->notices[2].urgency, AlertUrgency::critical);

    // The notice's action opens a closed panel and leaves an open one open.
    popover.close();
    ASSERT_TRUE(alerts->openPanel);
    alerts->openPanel();
    EXPECT_TRUE(popover.isShown());
    alerts->openPanel();
    EXPECT_TRUE(popover.isShown());
}

TEST_F(AppDelegateTest, AlertsTellTheServiceAndTheEstimateApartAndFollowTheReset) {
    delegate.applicationDidFinishLaunching();
    PopoverHost& popover = *delegate.popover();
    const auto refresh = [&](int call, const UsageData& data) {
        popover.close();
        item().click(StatusItemButton::left);
        finishLoad(call, data);
    };
    const auto estimate = [](double fraction5h, double fraction7d) {
        UsageData data = snapshot(fraction5h, fraction7d);
        data.isAPISource = false;
        return data;
    };
    finishLoad(0, snapshot(0.5, 0.5));
    // The 7-day window's reset is known; the service's figure crosses 80 % in both windows.
    UsageData crossing = snapshot(0.85, 0.85);
    crossing.resets7d = currentInstant() - std::chrono::minutes(1);
    refresh(1, crossing);
    EXPECT_EQ(summaries(*alerts), (std::vector<QString>{QStringLiteral("5時間: 80 % used"),
                                                        QStringLiteral("7日間: 80 % used")}));

    // The cache goes stale and the estimate, far lower, stands in; then the cache is fresh
    // again. Only the 7-day window, whose reset has passed meanwhile, counts afresh.
    refresh(2, estimate(0.4, 0.4));
    refresh(3, estimate(0.4, 0.4));
    refresh(4, snapshot(0.86, 0.86));
    EXPECT_EQ(summaries(*alerts), (std::vector<QString>{QStringLiteral("5時間: 80 % used"),
                                                        QStringLiteral("7日間: 80 % used"),
                                                        QStringLiteral("7日間: 80 % used")}));
}

class DisabledAlertsTest : public AppDelegateTest {
protected:
    DisabledAlertsTest()
        : AppDelegateTest(configWith([](TidepoolConfig& c) { c.alerts.enabled = false; })) {}
};

TEST_F(DisabledAlertsTest, NoNotifierIsMadeAndCrossingsPassSilently) {
    delegate.applicationDidFinishLaunching();
    finishLoad(0, snapshot(0.1, 0.1));
    item().click(StatusItemButton::left);
    finishLoad(1, snapshot(1.0, 1.0));
    EXPECT_EQ(alerts->notifiersMade, 0);
    EXPECT_TRUE(alerts->notices.empty());
}

class CustomLevelAlertsTest : public AppDelegateTest {
protected:
    CustomLevelAlertsTest()
        : AppDelegateTest(configWith([](TidepoolConfig& c) { c.alerts.levels = {50}; })) {}
};

TEST_F(CustomLevelAlertsTest, OnlyTheConfiguredLevelsCount) {
    delegate.applicationDidFinishLaunching();
    finishLoad(0, snapshot(0.4, 0.1));
    item().click(StatusItemButton::left);
    finishLoad(1, snapshot(0.9, 0.1));
    EXPECT_EQ(summaries(*alerts), std::vector<QString>{QStringLiteral("5時間: 50 % used")});
}

TEST_F(AppDelegateTest, AChangedConfigurationAppliesToTheAlertsAndTheCrabAtOnce) {
    delegate.applicationDidFinishLaunching();
    finishLoad(0, snapshot(0.4, 0.1));
    ASSERT_EQ(runningCrabTimers(), 1);
    const auto refresh = [&](int call, const UsageData& data) {
        delegate.popover()->close();
        item().click(StatusItemButton::left);
        finishLoad(call, data);
    };

    // Neither the alerts nor the crab need a load.
    TidepoolConfig config;
    config.alerts.levels = {50};
    config.crab.animate = false;
    delegate.model().setConfig(config);
    EXPECT_EQ(runningCrabTimers(), 0);
    refresh(1, snapshot(0.45, 0.1));
    refresh(2, snapshot(0.55, 0.1));
    EXPECT_EQ(summaries(*alerts), std::vector<QString>{QStringLiteral("5時間: 50 % used")});

    // Off: the notifier goes. On again: a new one, and what was reached meanwhile is old news.
    config.alerts.enabled = false;
    delegate.model().setConfig(config);
    refresh(3, snapshot(0.2, 0.1));
    refresh(4, snapshot(0.7, 0.1));
    config.alerts.enabled = true;
    delegate.model().setConfig(config);
    refresh(5, snapshot(0.7, 0.1));
    refresh(6, snapshot(0.2, 0.1));
    refresh(7, snapshot(0.6, 0.1));
    EXPECT_EQ(alerts->notifiersMade, 2);
    EXPECT_EQ(summaries(*alerts), (std::vector<QString>{QStringLiteral("5時間: 50 % used"),
                                                        QStringLiteral("5時間: 50 % used")}));

    config.crab.animate = true;
    delegate.model().setConfig(config);
    EXPECT_EQ(runningCrabTimers(), 1);
    drain();
    EXPECT_EQ(gate.callsStarted(), 8);
}

TEST_F(AppDelegateTest, AClosedPanelKeepsNoConnectionFromItsActivations) {
    delegate.applicationDidFinishLaunching();
    PopoverHost& popover = *delegate.popover();
    for (int opening = 0; opening < 3; ++opening) {
        item().click(StatusItemButton::left);
        ASSERT_TRUE(popover.isShown());
        ASSERT_TRUE(test::waitUntil(
            [&] { return QGuiApplication::focusWindow() == popover.windowHandle(); }));
        popover.close();
        drain();
    }
    // What Qt connects at each activation; nothing is left to disconnect.
    EXPECT_FALSE(QObject::disconnect(popover.windowHandle(), SIGNAL(focusObjectChanged(QObject*)),
                                     qApp, SLOT(_q_updateFocusObject(QObject*))));
}

TEST_F(AppDelegateTest, QuitFromTheMenuStopsTheCrabAndTerminatesOnceTheCommandEnds) {
    delegate.applicationDidFinishLaunching();
    finishLoad(0, snapshot(0.6, 0.1));
    // The command keeps the quit pending until the test lets it end.
    test::TempTree tree;
    const std::string command = tree.path("systemctl");
    test::writeExecutable(command, "echo > '" + tree.path("started") + "'\ni=0\nwhile [ ! -e '" +
                                       tree.path("go") +
                                       "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done");
    quitCommand = {command, {}};
    ASSERT_EQ(runningCrabTimers(), 1);
    item().click(StatusItemButton::right);
    log->menus[0]->actions()[2]->trigger();
    const size_t imagesAtQuit = log->images().size();
    ASSERT_TRUE(test::waitUntil([&] { return test::fileExists(tree.path("started")); }));
    EXPECT_EQ(runningCrabTimers(), 0);
    // At most one step that a tick had queued before the quit.
    drain();
    EXPECT_LE(log->images().size(), imagesAtQuit + 1);
    EXPECT_EQ(terminations, 0);
    tree.write("go", "");
    ASSERT_TRUE(test::waitUntil([&] { return terminations > 0; }));
    drain();
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppDelegateTest, ExitWithFailureStopsTheCrabAndEndsWithStatusOneWithoutTheCommand) {
    delegate.applicationDidFinishLaunching();
    finishLoad(0, snapshot(0.6, 0.1));
    test::TempTree tree;
    const std::string command = tree.path("systemctl");
    test::writeExecutable(command, "echo > '" + tree.path("started") + "'");
    quitCommand = {command, {}};
    ASSERT_EQ(runningCrabTimers(), 1);
    delegate.exitWithFailure();
    EXPECT_EQ(exitStatuses, std::vector<int>{1});
    EXPECT_EQ(runningCrabTimers(), 0);
    drain();
    EXPECT_FALSE(test::fileExists(tree.path("started")));
    EXPECT_EQ(terminations, 0);
}

TEST_F(AppDelegateTest, PanelDashboardButtonStartsTheDashboardFromHome) {
    test::TempTree home;
    // The stand-in dashboard only leaves a mark that it ran.
    home.write("shoalkit/reefcount.py",
               "import os\n"
               "open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ran'), 'w')\n");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(QString::fromStdString(home.root())));
    delegate.applicationDidFinishLaunching();
    delegate.popover()->content()->findChild<QPushButton*>("dashboardButton")->click();
    const bool ran = test::waitUntil([&] { return test::fileExists(home.path("shoalkit/ran")); });
    qputenv("HOME", savedHome);
    EXPECT_TRUE(ran);
}

TEST_F(AppDelegateTest, PanelPowerButtonQuitsEvenWhenTheCommandCannotStart) {
    delegate.applicationDidFinishLaunching();
    quitCommand = {"/nonexistent/systemctl", {"--user", "stop"}};
    item().click(StatusItemButton::left);
    emit delegate.popover()->content()->panel()->quitClicked();
    ASSERT_TRUE(test::waitUntil([&] { return terminations > 0; }));
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppDelegateTest, CommandsChosenInTheDesktopsMenuRunWithoutBuildingAMenu) {
    delegate.applicationDidFinishLaunching();
    PopoverHost& popover = *delegate.popover();
    quitCommand = {"/nonexistent/systemctl", {"--user", "stop"}};

    item().choose(MenuCommand::openPanel);
    EXPECT_TRUE(popover.isShown());
    item().choose(MenuCommand::openPanel);
    EXPECT_FALSE(popover.isShown());

    item().choose(MenuCommand::showAbout);
    QMessageBox* about = delegate.aboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(terminations, 0);

    item().choose(MenuCommand::quit);
    ASSERT_TRUE(test::waitUntil([&] { return terminations > 0; }));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(log->menus.empty());
}

// At launch the tray reads tidepool.conf once, after its watch is set up: the opens of the file
// during the delegate's construction and first load are counted by a watch of its folder.
TEST(AppDelegateLaunch, ReadsTidepoolConfOnce) {
    const test::TempTree home;
    const test::EnvSetting homeSetting("HOME", home.root().c_str());
    const test::EnvSetting config("XDG_CONFIG_HOME", nullptr);
    const test::EnvSetting cache("XDG_CACHE_HOME", nullptr);
    const test::EnvSetting claude("CLAUDE_CONFIG_DIR", nullptr);
    home.write(".config/tidepool/tidepool.conf", "[alerts]\nlevels=50\n");
    const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    // Closes are watched too: two opens in a row would make one event.
    ASSERT_GE(
        inotify_add_watch(opens, home.path(".config/tidepool").c_str(), IN_OPEN | IN_CLOSE_NOWRITE),
        0);
    {
        AppDelegate delegate(ShellServices{
            [] { return std::make_unique<FakeStatusItem>(std::make_shared<StatusItemLog>()); }});
        EXPECT_EQ(delegate.model().config().alerts.levels, std::vector<int>{50});
        ASSERT_TRUE(test::waitUntil([&] { return !delegate.model().isLoading(); }));
        test::settleBackgroundTasks();
    }
    int opened = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(opens, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            opened += (event->mask & IN_OPEN) != 0 && event->len > 0 &&
                      std::string_view(event->name) == "tidepool.conf";
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(opens);
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace tidepool
