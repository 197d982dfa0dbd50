// The shell's status item as a StatusNotifierItem: the title as the text label beside the crab.
#pragma once

#include "shell/platform/frame_path_rules.h"
#include "shell/platform/session_facts.h"
#include "shell/sni/frame_icon_folder.h"
#include "shell/sni/status_notifier_item.h"
#include "shell/status_item.h"

#include <QDBusConnection>
#include <QPoint>

#include <functional>
#include <optional>

namespace tidepool {

// Host requests arrive as the shell's clicks: Activate and SecondaryActivate as left and other,
// ContextMenu as right, each remembering the point the host reported as the anchor. An entry
// chosen in the exported menu arrives as its command.
class SniStatusItem : public StatusItem {
public:
    // `toolTipText` gives the tooltip's text under the title, read at each title change;
    // `session` places the menu and gives the frames' path to the host (framePathFor). A path
    // by name whose folder cannot be had, or whose files cannot be written, gives way to the
    // pixmaps for the rest of the run.
    SniStatusItem(std::function<QString()> toolTipText, const SessionFacts& session,
                  QDBusConnection connection = QDBusConnection::sessionBus(),
                  QObject* parent = nullptr);

    // See StatusNotifierItem::publish.
    bool publish();

    void setTitle(const QString& title) override;
    // An image at 2× goes out with its halved copy as the 1× frame; any other scale with a
    // doubled copy as the 2× one.
    void setImage(const QImage& image) override;
    // Pops the menu up at the last point a host reported, or the pointer.
    void showMenu(std::unique_ptr<QMenu> menu) override;
    void setPanelOpen(bool open) override;
    // The point the host reported with the last click, to be judged against the screen;
    // nothing before any click and after any entry chosen in the exported menu.
    ItemAnchor anchor() const override;
    double imageScale() const override { return 2.0; }
    // The path the frames take now.
    FramePath framePath() const { return framePath_; }

private:
    void clickAt(StatusItemButton button, QPoint point);
    void chooseExportedEntry(MenuCommand command);

    std::function<QString()> toolTipText_;
    SessionFacts session_;
    StatusNotifierItem* item_;
    std::optional<QPoint> lastPoint_;
    FramePath framePath_;
    std::optional<FrameIconFolder> icons_;
};

} // namespace tidepool
