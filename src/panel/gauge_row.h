// The row of the two arc gauges, the 5-hour window first.
#pragma once

#include "panel/panel_state.h"

#include <QWidget>

namespace tidepool {

class ArcGauge;

class GaugeRow : public QWidget {
    Q_OBJECT
public:
    explicit GaugeRow(const PanelState& state, QWidget* parent = nullptr);

    void setGauges(const PanelState& state);
    void finishAnimations();

private:
    ArcGauge* gauge5h_;
    ArcGauge* gauge7d_;
};

} // namespace tidepool
