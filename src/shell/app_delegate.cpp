// The delegate's launch, snapshot handler, clicks, menu, About, usage alerts and
// quit.
#include "shell/app_delegate.h"

#include "model/dashboard_launcher.h"
#include "panel/content_view.h"
#include "panel/panel_view.h"
#include "shell/about_dialog.h"
#include "shell/alerts/desktop_notifier.h"
#include "shell/click_dispatch.h"
#include "shell/context_menu.h"
#include "shell/crab/crab_motion.h"
#include "shell/popover/popover_host.h"
#include "usage/load_usage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tidepool {
namespace {

// Ties the usage model to the status item, the popover, the crab and the alert notifier. The
// constructor only creates the model and follows its configuration;
// applicationDidFinishLaunching() builds the visible objects and then follows snapshots, so
// handleSnapshot() may use the item and the crab unchecked while applyConfig() has to test for
// them. A snapshot sets the title and the mood and ends in checkAlerts(), which shares alerts_ and
// alertStates_ with applyConfig(). Clicks pass through handleClick() and menu commands through
// runCommand(), whichever object they come from.
const QString LAUNCH_TITLE = QStringLiteral("\u2026");

} // namespace

// Members are initialised in the order of their declaration, not of this list: services_ has to
// stay ahead of model_, which reads it, and model_ ahead of alerts_, which copies from its
// configuration.
AppDelegate::AppDelegate(ShellServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      // Without a loader of the caller's, the figures follow the files of every machine's folder
      // as they change, and the configuration follows its file, read once at launch.
      model_(services_.loader
                 ? StatsModel(services_.loader, services_.config
                                                    ? *services_.config
                                                    : readTidepoolConfig(tidepoolConfPath()))
                 : StatsModel(tidepoolConfPath())),
      quitSequence_(*this, services_.quitCommand), alerts_(model_.config().alerts) {
    // Connected before launch, so a change can arrive while there is no item or crab yet.
    connect(&model_, &StatsModel::configChanged, this, &AppDelegate::applyConfig);
}

// about_ is a QPointer, so it reads null when the dialog was never made or is already gone, and
// deleting null does nothing.
AppDelegate::~AppDelegate() {
    // A window without a parent outlives its creator unless deleted.
    delete about_.data();
}

void AppDelegate::applicationDidFinishLaunching() {
    statusItem_ = services_.makeStatusItem();
    statusItem_->setTitle(LAUNCH_TITLE);
    // The crab keeps a reference to the item and draws on it while being constructed, so the item
    // is made first. crab_ is also declared after statusItem_ and is therefore destroyed before
    // it.
    crab_ = std::make_unique<Crab>(*statusItem_, model_.config().crab.animate, this);
    connect(statusItem_.get(), &StatusItem::clicked, this, &AppDelegate::handleClick);
    connect(statusItem_.get(), &StatusItem::commandChosen, this, &AppDelegate::runCommand);

    popover_ = std::make_unique<PopoverHost>(&model_, services_.session);
    popover_->installEventFilter(this);
    // The guarded pointer turns a late call into nothing once the delegate is gone.
    popover_->setQuitAction([self = QPointer<AppDelegate>(this)] {
        if (self) {
            self->quitApp();
        }
    });
    connect(popover_->content()->panel(), &PanelView::dashboardClicked, this, &openDashboard);
    popover_->setItemPressAction([self = QPointer<AppDelegate>(this)](StatusItemButton button) {
        if (self) {
            self->handleClick(button);
        }
    });

    // Comes before the first handleSnapshot(), since checkAlerts() returns at once without a
    // notifier.
    applyAlertSwitch();

    connect(&model_, &StatsModel::snapshotPublished, this, &AppDelegate::handleSnapshot);

    // start() puts the crab back to relaxed, so it has to run before the snapshot below sets the
    // real mood.
    crab_->start(
        services_.makeScreenLock ? services_.makeScreenLock()
                                 : std::make_unique<ScreenLockWatch>(QDBusConnection::sessionBus(),
                                                                     QDBusConnection::systemBus()),
        services_.makeSessionIdle
            ? services_.makeSessionIdle()
            : std::make_unique<SessionIdleWatch>(QDBusConnection::sessionBus(), services_.session),
        model_.config().crab.restAfter);
    // The model's first load may have been published before the item existed.
    if (!model_.isLoading()) {
        handleSnapshot();
    }
}

void AppDelegate::applyAlertSwitch() {
    if (!alerts_.enabled) {
        alertNotifier_.reset();
        return;
    }
    // A change of levels alone keeps the notifier, and with it DesktopNotifier's ids of
    // notifications already sent, without which choosing one of them would do nothing.
    if (alertNotifier_) {
        return;
    }
    // Uses showPopover() rather than togglePopover(), so that choosing a notification while the
    // panel is open does not close it.
    auto openPanel = [self = QPointer<AppDelegate>(this)] {
        if (self) {
            self->showPopover();
        }
    };
    alertNotifier_ = services_.makeAlertNotifier
                         ? services_.makeAlertNotifier(std::move(openPanel))
                         : std::make_unique<DesktopNotifier>(std::move(openPanel));
}

void AppDelegate::applyConfig() {
    const TidepoolConfig& config = model_.config();
    if (config.alerts != alerts_) {
        alerts_ = config.alerts;
        // Levels reached by then are old news, as at launch: the marks start afresh, from the
        // figures on show, so that a level above them is armed already.
        alertStates_ = {};
        // Before launch there is nothing to switch: storing the new alerts_ is enough, as launch
        // calls applyAlertSwitch() itself.
        if (statusItem_) {
            applyAlertSwitch();
            if (!model_.isLoading()) {
                checkAlerts();
            }
        }
    }
    // Null until launch, which then takes both crab settings from the model's configuration.
    if (crab_) {
        crab_->setAnimates(config.crab.animate);
        crab_->setRestAfter(config.crab.restAfter);
    }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popover_.get() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        statusItem_->setPanelOpen(event->type() == QEvent::Show);
    }
    // The base class returns false, so the popover still receives the event that was looked at
    // here.
    return QObject::eventFilter(watched, event);
}

// Null until About is first shown, and again after the dialog is destroyed.
QMessageBox* AppDelegate::aboutDialog() const {
    return about_;
}

// The sequence calls back through the privately inherited QuitHost, whose stopCrabAnimation() and
// terminate() are overridden below.
void AppDelegate::quitApp() {
    quitSequence_.quitApp();
}

void AppDelegate::handleSnapshot() {
    statusItem_->setTitle(model_.menuTitle());
    // setMood() ignores a mood already in force, so a run of similar snapshots does not restart
    // the frames.
    crab_->setMood(crabStateFor(model_.snapshot().fraction5h, model_.snapshot().fraction7d));
    checkAlerts();
}

void AppDelegate::handleClick(StatusItemButton button) {
    switch (clickActionFor(button)) {
    case ClickAction::showContextMenu:
        showContextMenu();
        break;
    case ClickAction::togglePopover:
        togglePopover();
        break;
    }
}

void AppDelegate::togglePopover() {
    switch (popoverToggleFor(popover_->isShown())) {
    case PopoverToggle::close:
        popover_->close();
        break;
    case PopoverToggle::showAndActivate:
        popover_->showAndActivate(statusItem_->anchor());
        break;
    }
}

void AppDelegate::showPopover() {
    if (!popover_->isShown()) {
        popover_->showAndActivate(statusItem_->anchor());
    }
}

void AppDelegate::checkAlerts() {
    // With no notifier the states are left as they are too, not just the notices skipped.
    if (!alertNotifier_) {
        return;
    }
    // Read once, so that the step and the notices it leads to reckon from the same moment.
    const Instant now = currentInstant();
    const std::vector<AccountUsage>& accounts = model_.accounts();
    std::vector<std::pair<std::string, AlertFigures>> figures;
    // Points into `accounts`, so the entries are good for this call only.
    std::map<std::string, const UsageData*> usageOf;
    for (const AccountUsage& account : accounts) {
        const UsageData& usage = account.data;
        figures.emplace_back(account.name,
                             AlertFigures{usage.fraction5h, usage.fraction7d, usage.isAPISource,
                                          usage.resets5h, usage.resets7d});
        usageOf[account.name] = &usage;
    }
    AccountsAlertStep step = accountsAlertStep(alertStates_, figures, alerts_.levels, now);
    // Kept as the starting point of the next check.
    alertStates_ = std::move(step.states);
    // As in the title, the account is named only where there are two or more.
    const bool named = accounts.size() >= 2;
    for (const AccountAlertCrossing& crossing : step.crossings) {
        const UsageData& usage = *usageOf.at(crossing.account);
        // A notice tells the reset time of the window whose level was crossed, not the nearer of
        // the two.
        const auto resetsAt =
            crossing.crossing.window == AlertWindow::fiveHours ? usage.resets5h : usage.resets7d;
        alertNotifier_->notify(alertNoticeFor(crossing.crossing, resetsAt, now,
                                              named ? crossing.account : std::string()));
    }
}

void AppDelegate::showContextMenu() {
    // Each opening builds a new menu and hands it to the item. The action is guarded because the
    // menu is no longer the delegate's to destroy.
    statusItem_->showMenu(
        buildContextMenu([self = QPointer<AppDelegate>(this)](MenuCommand command) {
            if (self) {
                self->runCommand(command);
            }
        }));
}

// Serves both the context menu and the commands the status item sends by itself through
// commandChosen.
void AppDelegate::runCommand(MenuCommand command) {
    switch (command) {
    case MenuCommand::openPanel:
        // As a left click on the item: the entry closes a panel that is still open.
        togglePopover();
        break;
    case MenuCommand::showAbout:
        showAbout();
        break;
    case MenuCommand::quit:
        quitApp();
        break;
    }
}

void AppDelegate::showAbout() {
    if (about_ == nullptr) {
        about_ = createAboutDialog(statusItem_->imageScale());
    }
    // show() does nothing for a dialog already visible, so raise() and activateWindow() bring one
    // forward that lies behind other windows.
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void AppDelegate::stopCrabAnimation() {
    // Null when the application ends before launch has built the crab.
    if (crab_ != nullptr) {
        crab_->stop();
    }
}

void AppDelegate::exitWithFailure() {
    stopCrabAnimation();
    if (services_.exit) {
        services_.exit(EXIT_FAILURE);
    } else {
        QCoreApplication::exit(EXIT_FAILURE);
    }
}

void AppDelegate::terminate() {
    if (services_.terminate) {
        services_.terminate();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace tidepool
