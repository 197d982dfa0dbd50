// The panel's header.
#include "panel/header_band.h"

#include "panel/activity_spinner.h"
#include "panel/panel_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tidepool {

// Places the title above the update line on the left and the spinner at the right edge, with a
// stretch between them. The constructor builds the widgets and then hands its arguments to
// setHeader, the same path later updates take, so the update label and the spinner must both exist
// before that call.
HeaderBand::HeaderBand(const QString& updatedString, bool isLoading, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    auto* title = new QLabel(tr("Reefcount"), this);
    title->setObjectName("headerTitle");
    title->setFont(headlineFont(font()));
    texts->addWidget(title);
    updated_ = new QLabel(this);
    updated_->setObjectName("headerUpdated");
    updated_->setTextFormat(Qt::PlainText);
    updated_->setFont(caption2Font(font()));
    QPalette palette = updated_->palette();
    palette.setColor(QPalette::WindowText, secondaryLabelColor(palette));
    updated_->setPalette(palette);
    texts->addWidget(updated_);
    row->addLayout(texts);

    row->addStretch(1);
    spinner_ = new ActivitySpinner(this);
    spinner_->setObjectName("spinner");
    row->addWidget(spinner_, 0, Qt::AlignVCenter);

    setHeader(updatedString, isLoading);
}

void HeaderBand::setHeader(const QString& updatedString, bool isLoading) {
    updated_->setText(updatedString);
    // A hidden spinner gives up its room to the stretch, so the texts on the left do not move when
    // loading starts or ends.
    spinner_->setVisible(isLoading);
}

} // namespace tidepool
