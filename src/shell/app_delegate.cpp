// The delegate's launch, subscription handler, crab animation, clicks, menu, About and quit.
#include "shell/app_delegate.h"

#include "model/status_subscription.h"
#include "shell/about_dialog.h"
#include "shell/click_dispatch.h"
#include "shell/context_menu.h"
#include "shell/crab_qimage.h"
#include "shell/popover_host.h"
#include "system/event_loop/main_thread_job.h"
#include "system/event_loop/repeating_timer.h"
#include "system/home_directory.h"
#include "usage/load_usage.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>

#include <utility>

namespace tidepool {
namespace {

StatsModel::Loader loaderOr(StatsModel::Loader loader) {
    if (loader) {
        return loader;
    }
    return [] { return loadUsage(); };
}

std::function<ServiceCommand()> quitCommandOr(std::function<ServiceCommand()> command) {
    if (command) {
        return command;
    }
    return [] { return agentStopCommand(homeDirectory()); };
}

const QString LAUNCH_TITLE = QStringLiteral("\u2026");

} // namespace

AppDelegate::AppDelegate(ShellServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), model_(loaderOr(services_.loader)),
      quitSequence_(*this, quitCommandOr(services_.quitCommand)) {}

AppDelegate::~AppDelegate() {
    // A window without a parent outlives its creator unless deleted.
    delete about_.data();
}

void AppDelegate::applicationDidFinishLaunching() {
    statusItem_ = services_.makeStatusItem();
    statusItem_->setTitle(LAUNCH_TITLE);
    showFrame(crabRelaxedFrames[0]);
    connect(statusItem_.get(), &StatusItem::clicked, this, &AppDelegate::handleClick);

    popover_ = std::make_unique<PopoverHost>(&model_);
    popover_->setQuitAction([self = QPointer<AppDelegate>(this)] {
        if (self) {
            self->quitApp();
        }
    });
    popover_->setItemPressAction([self = QPointer<AppDelegate>(this)](StatusItemButton button) {
        if (self) {
            self->handleClick(button);
        }
    });

    // Parented to the delegate, so its queued deliveries end with it.
    subscription_ = new StatusSubscription(
        model_, [this](const StatusValues&) { handleStatusChange(); }, this);

    startAnim(CrabState::relaxed);
}

QMessageBox* AppDelegate::aboutDialog() const {
    return about_;
}

void AppDelegate::quitApp() {
    quitSequence_.quitApp();
}

void AppDelegate::updateCrabAnimation() {
    const CrabState state = crabStateFor(model_.pct5h(), model_.pct7d());
    if (state != currentState_) {
        startAnim(state);
    }
}

void AppDelegate::startAnim(CrabState state) {
    currentState_ = state;
    frameIdx_ = 0;
    if (animTimer_ != nullptr) {
        animTimer_->invalidate();
        animTimer_->deleteLater();
    }
    const SpriteFrames& frames = crabFramesFor(state);
    showFrame(frames[0]);
    animTimer_ = new RepeatingTimer(
        intervalFromSeconds(crabFrameInterval(state)),
        [self = QPointer<AppDelegate>(this), &frames] {
            // The step runs on a later turn; one queued before a change of mood still steps
            // through the list it was started with.
            runOnMainThread([self, &frames] {
                if (self) {
                    self->stepFrame(frames);
                }
            });
        },
        this);
}

void AppDelegate::stepFrame(const SpriteFrames& frames) {
    frameIdx_ = nextFrameIndex(frameIdx_, frames.size());
    showFrame(frames[static_cast<size_t>(frameIdx_)]);
}

void AppDelegate::showFrame(const SpritePattern& pattern) {
    statusItem_->setImage(crabQImage(pattern, statusItem_->imageScale()));
}

void AppDelegate::handleStatusChange() {
    statusItem_->setTitle(model_.menuTitle());
    updateCrabAnimation();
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

void AppDelegate::showContextMenu() {
    statusItem_->showMenu(buildContextMenu(
        contextMenuEntries(), [self = QPointer<AppDelegate>(this)](MenuCommand command) {
            if (!self) {
                return;
            }
            switch (command) {
            case MenuCommand::showAbout:
                self->showAbout();
                break;
            case MenuCommand::quitApp:
                self->quitApp();
                break;
            case MenuCommand::none:
                break;
            }
        }));
}

void AppDelegate::showAbout() {
    if (about_ == nullptr) {
        about_ = createAboutDialog(statusItem_->imageScale());
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void AppDelegate::stopCrabAnimation() {
    if (animTimer_ != nullptr) {
        animTimer_->invalidate();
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
