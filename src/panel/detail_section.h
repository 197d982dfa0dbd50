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

// "in 2 h 13 min": whole minutes left, rounded down. "in < 1 min" under a minute; "in 3 h" on
// the hour; from a day on, days and hours ("in 3 d 4 h", "in 6 d").
QString untilText(std::chrono::seconds remaining);

// "resets 14:20 · in 2 h 13 min", with the weekday before the time when the reset is not today;
// empty for a reset at or before `now`, whose line is not shown.
QString resetsText(std::optional<Instant> resetsAt, Instant now);

// "runs out 13:05", with the weekday when it is not today; empty without a projection.
QString runsOutText(std::optional<Instant> projected, Instant now);

} // namespace tidepool
