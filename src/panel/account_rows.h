// The panel's band of accounts: a row each with its name, both percents and the source, the
// active one marked and the one on show checked; a click on a row asks for that account.
#pragma once

#include "usage/accounts_usage.h"

#include <QWidget>

#include <cstddef>
#include <vector>

class QVBoxLayout;

namespace tidepool {

class AccountRows : public QWidget {
    Q_OBJECT
public:
    explicit AccountRows(QWidget* parent = nullptr);

    // A row per account, `active` marked and `selected` checked; hidden without accounts.
    void setAccounts(const std::vector<AccountUsage>& accounts, size_t active, size_t selected);

signals:
    // The row of accounts[index] was clicked.
    void accountClicked(size_t index);

private:
    QVBoxLayout* rows_;
};

} // namespace tidepool
