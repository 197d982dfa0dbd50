// The popover's content bound to the StatsModel.
#include "panel/content_view.h"

#include "model/stats_model.h"
#include "panel/panel_view.h"
#include "usage/pace.h"
#include "usage/updated_text.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tidepool {

PanelState panelStateOf(const StatsModel& model, const std::optional<std::string>& selected) {
    const std::vector<AccountUsage>& accounts = model.accounts();
    size_t shown = model.shownAccount();
    if (selected) {
        const auto named = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const AccountUsage& a) { return a.name == *selected; });
        if (named != accounts.end()) {
            shown = static_cast<size_t>(named - accounts.begin());
        }
    }
    const UsageData& usage = accounts[shown].data;
    const Instant now = currentInstant();
    PanelState state;
    state.usage = usage;
    state.isLoading = model.isLoading();
    state.updatedString = QString::fromStdString(
        updatedText(usage.updatedAt, usage.isAPISource, usage.budgetFromService, usage.machines));
    state.now = now;
    state.projected5h =
        projectedExhaustion(usage.resets5h, WINDOW_5H_LENGTH, usage.fraction5h, now);
    state.projected7d =
        projectedExhaustion(usage.resets7d, WINDOW_7D_LENGTH, usage.fraction7d, now);
    if (accounts.size() >= 2) {
        state.accounts = accounts;
        state.activeAccount = model.shownAccount();
        state.selectedAccount = shown;
    }
    return state;
}

ContentView::ContentView(StatsModel* model, QWidget* parent)
    : QWidget(parent), model_(model), panel_(new PanelView(panelStateOf(*model), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(panel_);
    // The rebuild reads the model on a later turn of the event loop, once for however many
    // announcements came meanwhile.
    connect(model_, &StatsModel::loadingStarted, this, &ContentView::scheduleRebuild);
    connect(model_, &StatsModel::snapshotPublished, this, &ContentView::scheduleRebuild);
    connect(panel_, &PanelView::accountClicked, this, [this](size_t index) {
        const std::vector<AccountUsage>& accounts = model_->accounts();
        if (index < accounts.size()) {
            selectedAccount_ = accounts[index].name;
            rebuild();
        }
    });
    connect(panel_, &PanelView::quitClicked, this, [this] {
        if (quit_) {
            quit_();
        }
    });
}

void ContentView::setQuitAction(std::function<void()> quit) {
    quit_ = std::move(quit);
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A host window that asks for a see-through background gets a see-through material.
    panel_->setTranslucentMaterial(window()->testAttribute(Qt::WA_TranslucentBackground));
    // Spontaneous show events come from the window system (a window restored, say), not
    // from the panel coming on screen again.
    if (!event->spontaneous()) {
        // Each opening starts at the account the title shows.
        if (selectedAccount_) {
            selectedAccount_.reset();
            rebuild();
        }
        rebuildIfStale();
        model_->refreshQuietly();
    }
}

void ContentView::rebuildIfStale() {
    if (stale_) {
        rebuild();
    }
}

void ContentView::scheduleRebuild() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    if (rebuildPending_) {
        return;
    }
    rebuildPending_ = true;
    QMetaObject::invokeMethod(this, &ContentView::rebuild, Qt::QueuedConnection);
}

void ContentView::rebuild() {
    rebuildPending_ = false;
    stale_ = false;
    panel_->setState(panelStateOf(*model_, selectedAccount_));
}

} // namespace tidepool
