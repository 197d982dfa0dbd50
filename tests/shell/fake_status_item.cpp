// The recording status item.
#include "fake_status_item.h"

#include <utility>

namespace tidepool::test {

// Appends titles and images to one event list in call order, which titles() and images() then
// filter by kind, so a test can check one stream alone or how the two interleave. Menus and panel
// states go to separate lists, so their order against those events is not kept. In the other
// direction, click() and choose() emit the item's signals as if the user had acted.
std::vector<QString> StatusItemLog::titles() const {
    std::vector<QString> result;
    for (const Event& event : events) {
        if (event.kind == Kind::title) {
            result.push_back(event.title);
        }
    }
    return result;
}

std::vector<QImage> StatusItemLog::images() const {
    std::vector<QImage> result;
    for (const Event& event : events) {
        if (event.kind == Kind::image) {
            result.push_back(event.image);
        }
    }
    return result;
}

FakeStatusItem::FakeStatusItem(std::shared_ptr<StatusItemLog> log) : log_(std::move(log)) {}

void FakeStatusItem::setTitle(const QString& title) {
    log_->events.push_back({StatusItemLog::Kind::title, title, QImage()});
}

// Every call is recorded, even with an image equal to the last, so tests can catch needless
// updates.
void FakeStatusItem::setImage(const QImage& image) {
    log_->events.push_back({StatusItemLog::Kind::image, QString(), image});
}

// The log takes ownership, so a menu stays alive for inspection after the item is gone.
void FakeStatusItem::showMenu(std::unique_ptr<QMenu> menu) {
    log_->menus.push_back(std::move(menu));
}

void FakeStatusItem::setPanelOpen(bool open) {
    log_->panelOpen.push_back(open);
}

ItemAnchor FakeStatusItem::anchor() const {
    return {ItemAnchor::Kind::itemRect, anchorRect()};
}

// Fixed, so a test can render its expected image at the same scale and compare the two directly.
double FakeStatusItem::imageScale() const {
    return SCALE;
}

void FakeStatusItem::click(StatusItemButton button) {
    emit clicked(button);
}

void FakeStatusItem::choose(MenuCommand command) {
    emit commandChosen(command);
}

} // namespace tidepool::test
