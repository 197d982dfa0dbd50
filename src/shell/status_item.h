// The status item as the shell sees it, whatever the desktop shows it with.
#pragma once

#include "shell/menu_entries.h"
#include "shell/popover/popover_placement.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QMenu;

namespace tidepool {

enum class StatusItemButton { left, right, other };

// One entry in the desktop's tray or panel: a picture with a short title, clicks reported with
// their button, a menu on request, commands chosen in a menu the desktop draws itself, and where
// on screen the entry is, when the desktop says.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    virtual void setTitle(const QString& title) = 0;
    // `image` carries its device pixel ratio; its logical size is the size on screen.
    virtual void setImage(const QImage& image) = 0;
    // Shows `menu` next to the item until the user closes it; the item owns it from here.
    virtual void showMenu(std::unique_ptr<QMenu> menu) = 0;
    // Whether the panel is open; the item's tooltip follows shownToolTip.
    virtual void setPanelOpen(bool open) = 0;
    // Where the item is on screen, as far as the desktop reports it.
    virtual ItemAnchor anchor() const = 0;
    // Device pixels per point for the item's images.
    virtual double imageScale() const = 0;

signals:
    void clicked(tidepool::StatusItemButton button);
    void commandChosen(tidepool::MenuCommand command);
};

} // namespace tidepool
