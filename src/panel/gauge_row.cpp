// The row of the two arc gauges.
#include "panel/gauge_row.h"

#include "panel/arc_gauge.h"
#include "usage/window_text.h"

#include <QHBoxLayout>

namespace tidepool {

namespace {

// The gauges keep room around their rings for the stroke that reaches past the ring's frame;
// the row takes that room out of its spacing and margins.
constexpr int GAUGE_SPACING = 24;
constexpr int VERTICAL_MARGIN = 16;

} // namespace

GaugeRow::GaugeRow(const PanelState& state, QWidget* parent) : QWidget(parent) {
    gauge5h_ = new ArcGauge(state.usage.fraction5h, QString::fromStdString(label5h()),
                            state.usage.w5h.tokens, state.usage.w5h.messages, this);
    gauge5h_->setObjectName("gauge5h");
    gauge7d_ = new ArcGauge(state.usage.fraction7d, QString::fromStdString(label7d()),
                            state.usage.w7d.tokens, state.usage.w7d.messages, this);
    gauge7d_->setObjectName("gauge7d");
    const int room = ArcGauge::STROKE_ROOM;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, VERTICAL_MARGIN - room, 0, VERTICAL_MARGIN - room);
    row->setSpacing(GAUGE_SPACING - 2 * room);
    row->addStretch(1);
    row->addWidget(gauge5h_, 0, Qt::AlignVCenter);
    row->addWidget(gauge7d_, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void GaugeRow::setGauges(const PanelState& state) {
    gauge5h_->setGauge(state.usage.fraction5h, QString::fromStdString(label5h()),
                       state.usage.w5h.tokens, state.usage.w5h.messages);
    gauge7d_->setGauge(state.usage.fraction7d, QString::fromStdString(label7d()),
                       state.usage.w7d.tokens, state.usage.w7d.messages);
}

void GaugeRow::finishAnimations() {
    gauge5h_->finishAnimations();
    gauge7d_->finishAnimations();
}

} // namespace tidepool
