// The detail section of one window.
#include "panel/detail_section.h"

#include "panel/model_row.h"
#include "panel/panel_style.h"
#include "panel/usage_bar.h"
#include "usage/fmt_tok.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tidepool {

namespace {

// Stacks a title row, a usage bar, a reset line and one row per model in a single vertical layout.
// The constructor creates the labels and the bar once and setSection refills those same widgets,
// while rebuildModelRows deletes its rows and makes new ones on each call. New rows go to the end
// of the layout, so everything above them has to be added before the first rebuild. setSection
// leaves the reset line as it was; that line changes through setResetLine.
QLabel* secondaryLabel(const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryLabelColor(palette));
    label->setPalette(palette);
    return label;
}

} // namespace

QString detailTotalsText(const WindowData& data) {
    // Both values go into one arg call, so text inside the first cannot be mistaken for the second
    // placeholder.
    return QCoreApplication::translate("DetailSection", "%1  /  %2 msgs")
        .arg(QString::fromStdString(fmtTok(data.tokens)),
             QString::number(static_cast<qlonglong>(data.messages)));
}

DetailSection::DetailSection(const QString& title, double pct, const WindowData& data,
                             const QColor& color, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(14, 8, 14, 8);
    layout_->setSpacing(5);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    QFont titleFont = captionFont(font());
    titleFont.setWeight(QFont::DemiBold);
    title_ = secondaryLabel(titleFont, this);
    title_->setObjectName("sectionTitle");
    totals_ = secondaryLabel(caption2Font(font()), this);
    totals_->setObjectName("sectionTotals");
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    titleRow->addWidget(totals_);
    layout_->addLayout(titleRow);

    bar_ = new UsageBar(pct, color, this);
    bar_->setObjectName("usageBar");
    layout_->addWidget(bar_);

    resetLine_ = new QWidget(this);
    resetLine_->setObjectName("resetLine");
    auto* resetRow = new QHBoxLayout(resetLine_);
    resetRow->setContentsMargins(0, 0, 0, 0);
    resets_ = secondaryLabel(caption2Font(font()), resetLine_);
    resets_->setObjectName("resetsAt");
    runsOut_ = secondaryLabel(caption2Font(font()), resetLine_);
    runsOut_->setObjectName("runsOut");
    resetRow->addWidget(resets_);
    resetRow->addStretch(1);
    resetRow->addWidget(runsOut_);
    layout_->addWidget(resetLine_);
    // The constructor receives no reset texts, so the line stays hidden until setResetLine gets a
    // non-empty `resets`.
    resetLine_->hide();

    title_->setText(title);
    totals_->setText(detailTotalsText(data));
    rebuildModelRows(data, color);
}

void DetailSection::setSection(const QString& title, double pct, const WindowData& data,
                               const QColor& color) {
    title_->setText(title);
    totals_->setText(detailTotalsText(data));
    bar_->setFill(pct, color);
    rebuildModelRows(data, color);
}

void DetailSection::setResetLine(const QString& resets, const QString& runsOut,
                                 const QColor& runsOutColor) {
    resets_->setText(resets);
    runsOut_->setText(runsOut);
    // With `resets` alone, the left label stands by itself. Without `resets`, hiding the parent
    // line below also hides this label, whatever `runsOut` holds.
    runsOut_->setVisible(!runsOut.isEmpty());
    QPalette palette = runsOut_->palette();
    palette.setColor(QPalette::WindowText, runsOutColor);
    runsOut_->setPalette(palette);
    resetLine_->setVisible(!resets.isEmpty());
}

void DetailSection::finishAnimations() {
    bar_->finishAnimations();
}

void DetailSection::rebuildModelRows(const WindowData& data, const QColor& color) {
    for (QWidget* row : rows_) {
        layout_->removeWidget(row);
        // The row is deleted at once, so old and new rows do not share the layout; clearing the
        // vector afterwards drops the dangling pointers.
        delete row;
    }
    rows_.clear();
    // Five models give three rows and an empty list gives none. Rows follow the order of byModel,
    // which is not sorted here.
    const size_t count = std::min<size_t>(data.byModel.size(), SHOWN_MODELS);
    for (size_t i = 0; i < count; ++i) {
        auto* row = new ModelRow(data.byModel[i], color, this);
        layout_->addWidget(row);
        // A new child widget starts hidden, and a layout leaves hidden widgets out of its size;
        // showing the row here makes it count at once.
        row->show();
        rows_.push_back(row);
    }
}

} // namespace tidepool
