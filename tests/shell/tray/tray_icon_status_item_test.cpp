// The QSystemTrayIcon backend: title and text to tooltip, image to icon, activations to buttons,
// and the menu shown on the screen.
#include "shell/crab/crab_frames.h"
#include "shell/crab/crab_qimage.h"
#include "shell/tray/tray_icon_status_item.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tidepool {
namespace {

TEST(TrayActivation, TriggerIsLeftContextIsRightTheRestOther) {
    // These are all the reasons that Qt defines. A double click counts as other, so it does not
    // act as a second left click.
    const std::map<QSystemTrayIcon::ActivationReason, StatusItemButton> cases = {
        {QSystemTrayIcon::Trigger, StatusItemButton::left},
        {QSystemTrayIcon::Context, StatusItemButton::right},
        {QSystemTrayIcon::MiddleClick, StatusItemButton::other},
        {QSystemTrayIcon::DoubleClick, StatusItemButton::other},
        {QSystemTrayIcon::Unknown, StatusItemButton::other},
    };
    for (const auto& [reason, button] : cases) {
        EXPECT_EQ(TrayIconStatusItem::buttonFor(reason), button) << reason;
    }
}

TEST(TrayIconStatusItem, TitleBecomesTheTooltipAndTheFirstImageShowsTheIcon) {
    TrayIconStatusItem item{SessionFacts{}};
    // The backend owns its QSystemTrayIcon as a child object, which lets the test reach it without
    // an accessor.
    auto* icon = item.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());

    item.setTitle(QStringLiteral("12%·50%"));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("12%·50%"));
    // A title alone must not bring up the icon, as there would be no picture to show; the first
    // image does.
    EXPECT_FALSE(icon->isVisible());

    item.setImage(crabQImage(crabBusyFrames[0], 2.0));
    EXPECT_TRUE(icon->isVisible());
    const QImage shown = icon->icon().pixmap(QSize(24, 15), 2.0).toImage();
    // A null image would have no middle to look at, so the test stops here. The picture may be
    // larger than 24 by 15, because it was asked for at twice the scale; the middle is therefore
    // taken from its own size.
    ASSERT_FALSE(shown.isNull());
    // A cell in the middle of the body.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0xD7, 0x77, 0x57));
}

TEST(TrayIconStatusItem, TooltipIsEmptyWhileThePanelIsOpenAndCarriesTheLatestTitleAfter) {
    TrayIconStatusItem item{SessionFacts{}};
    auto* icon = item.findChild<QSystemTrayIcon*>();
    item.setTitle(QStringLiteral("12%·50%"));
    item.setPanelOpen(true);
    EXPECT_EQ(icon->toolTip(), QString());
    // A refresh while the panel is open changes the title, not what is shown.
    item.setTitle(QStringLiteral("13%·50%"));
    EXPECT_EQ(icon->toolTip(), QString());
    // Closing must bring back the title set in between, 13%, and not the 12% that was there when
    // the panel opened.
    item.setPanelOpen(false);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("13%·50%"));
}

TEST(TrayIconStatusItem, TheTooltipIsTheTitleThenTheTextUnderIt) {
    QString text = QStringLiteral("12:07:00  \u00B7  API\n5時間 resets 14:20");
    // The callback holds a reference to the local text, so assigning to it below changes what the
    // item reads next. The text is declared before the item and so outlives it.
    TrayIconStatusItem item(SessionFacts{}, [&text] { return text; });
    auto* icon = item.findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    item.setTitle(QStringLiteral("12%·50%"));
    EXPECT_EQ(icon->toolTip(),
              QStringLiteral("12%·50%\n12:07:00  \u00B7  API\n5時間 resets 14:20"));
    // The text is read again with every title.
    text = QStringLiteral("12:12:00  \u00B7  local");
    // Changing the text does not reach the tooltip by itself; this call makes the item ask for it.
    item.setTitle(QStringLiteral("13%·50%"));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("13%·50%\n12:12:00  \u00B7  local"));
}

TEST(TrayIconStatusItem, ActivationsArriveAsClicksWithTheirButton) {
    TrayIconStatusItem item{SessionFacts{}};
    std::vector<StatusItemButton> clicks;
    QObject::connect(&item, &StatusItem::clicked,
                     [&](StatusItemButton button) { clicks.push_back(button); });
    auto* icon = item.findChild<QSystemTrayIcon*>();
    // Signals are public in Qt, so the test can send what the desktop would. Sender and receiver
    // share a thread, so each click has been recorded by the time emit returns.
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::Context);
    emit icon->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(clicks,
              (std::vector<StatusItemButton>{StatusItemButton::left, StatusItemButton::right,
                                             StatusItemButton::other}));
    // No menu of Qt's own, so that right clicks reach the shell.
    EXPECT_EQ(icon->contextMenu(), nullptr);
}

TEST(TrayIconStatusItem, MenuOpensOnScreenAndGoesAwayWhenClosed) {
    TrayIconStatusItem item{SessionFacts{}};
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("About Tidepool"));
    // The menu is moved into the item on the next line. The guarded pointer follows it without
    // owning it and turns null once the menu is deleted.
    QPointer<QMenu> shown = menu.get();
    item.showMenu(std::move(menu));
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole menu must fit, not just its corner, and the available area leaves out space
    // reserved by desktop panels.
    EXPECT_TRUE(screen.contains(shown->geometry()))
        << shown->geometry().x() << "," << shown->geometry().y();
    shown->close();
    // A deletion put off with deleteLater waits for an event loop, and none runs here. Sending
    // those events by hand carries it out, so that the check below sees whether the closed menu is
    // really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
}

} // namespace
} // namespace tidepool
