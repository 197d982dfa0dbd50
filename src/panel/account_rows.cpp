// The band of account rows.
#include "panel/account_rows.h"

#include "panel/panel_style.h"

#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidepool {
namespace {

// Marks the active account; the others get a space of the same width so that names line up.
const QString ACTIVE_MARK = QStringLiteral("\u25CF ");
const QString INACTIVE_MARK = QStringLiteral("\u2002 ");

} // namespace

// The band starts hidden and takes no room until setAccounts() brings at least one account.
AccountRows::AccountRows(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
    rows_->setContentsMargins(8, 6, 8, 6);
    rows_->setSpacing(0);
    setVisible(false);
}

void AccountRows::setAccounts(const std::vector<AccountUsage>& accounts, size_t active,
                              size_t selected) {
    // The rows are rebuilt from nothing on each call. takeAt() hands over the layout item but not
    // its widget, which stays a child of this band, so both are deleted here.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (size_t i = 0; i < accounts.size(); ++i) {
        auto* row = new QPushButton((i == active ? ACTIVE_MARK : INACTIVE_MARK) +
                                        QString::fromStdString(accountLineText(accounts[i])),
                                    this);
        row->setObjectName("accountRow");
        row->setProperty("accountName", QString::fromStdString(accounts[i].name));
        row->setProperty("active", i == active);
        row->setFlat(true);
        row->setCheckable(true);
        // setChecked() emits toggled() but not clicked(), so filling the band never emits
        // accountClicked().
        row->setChecked(i == selected);
        row->setFont(captionFont(font()));
        row->setStyleSheet(QStringLiteral("text-align: left"));
        // The index is captured by value and counts in the list of this call; the next call
        // replaces the row together with its connection.
        connect(row, &QPushButton::clicked, this, [this, i] { emit accountClicked(i); });
        rows_->addWidget(row);
    }
    setVisible(!accounts.empty());
}

} // namespace tidepool
