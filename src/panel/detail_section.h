// The detail section of one window: its title and totals, the usage bar, the reset line where
// the service reports one, its largest models.
#pragma once

#include "system/instant.h"
#include "usage/records.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tidepool {

class UsageBar;

class DetailSection : public QWidget {
    Q_OBJECT
public:
    DetailSection(const QString& title, double pct, const WindowData& data, const QColor& color,
                  QWidget* parent = nullptr);

    void setSection(const QString& title, double pct, const WindowData& data, const QColor& color);
    // The line under the bar: `resets` on the left and `runsOut` on the right in
    // `runsOutColor`. Without `resets` the line is hidden and takes no room.
    void setResetLine(const QString& resets, const QString& runsOut, const QColor& runsOutColor);
    void finishAnimations();

    static constexpr int SHOWN_MODELS = 3;

private:
    void rebuildModelRows(const WindowData& data, const QColor& color);

    QVBoxLayout* layout_;
    QLabel* title_;
    QLabel* totals_;
    UsageBar* bar_;
    QWidget* resetLine_;
    QLabel* resets_;
    QLabel* runsOut_;
    std::vector<QWidget*> rows_;
};

// "45K  /  12 msgs": the window's tokens and its assistant messages.
QString detailTotalsText(const WindowData& data);

} // namespace tidepool
