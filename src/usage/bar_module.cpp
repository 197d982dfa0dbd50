// The status bars' tooltip text and waybar object, from one snapshot.
#include "usage/bar_module.h"

#include "system/json_writer.h"
#include "usage/crab_state.h"
#include "usage/fmt_tok.h"
#include "usage/percent_text.h"
#include "usage/updated_text.h"

namespace tidepool {

// Builds the status bar's texts in two forms, one for a single UsageData and one for a snapshot of
// accounts. Both waybarJson overloads pass their text and tooltip to waybarJsonWith, which takes
// the class and percentage from the data it is given. For a snapshot that is the shown account's
// data, while the tooltip lists the other accounts too.
std::string barTooltipText(const UsageData& data) {
    return menuTitleText(data.fraction5h, data.fraction7d) + "\n" +
           updatedText(data.updatedAt, data.isAPISource, data.budgetFromService, data.machines,
                       data.leftOut) +
           "\n5h " + fmtTok(data.w5h.tokens) + " tokens\n7d " + fmtTok(data.w7d.tokens) + " tokens";
}

namespace {

std::string waybarJsonWith(const UsageData& data, const std::string& text,
                           const std::string& tooltip) {
    JsonWriter json;
    json.beginObject();
    json.key("text").value(text);
    json.key("tooltip").value(tooltip);
    // The class and the percentage both follow the larger fraction, so 0.30 and 0.60 give busy and
    // the whole percent of 0.60.
    json.key("class").value(crabStateName(crabStateFor(data.fraction5h, data.fraction7d)));
    json.key("percentage").value(wholePercent(largerFraction(data.fraction5h, data.fraction7d)));
    json.endObject();
    return json.text();
}

} // namespace

std::string waybarJson(const UsageData& data) {
    return waybarJsonWith(data, menuTitleText(data.fraction5h, data.fraction7d),
                          barTooltipText(data));
}

std::string barTooltipText(const AccountsSnapshot& snapshot) {
    const UsageData& shown = snapshot.shownAccount().data;
    // A single account takes the plain form, which leaves out its name and the marker.
    if (snapshot.accounts.size() == 1) {
        return barTooltipText(shown);
    }
    std::string text;
    for (size_t i = 0; i < snapshot.accounts.size(); ++i) {
        const AccountUsage& account = snapshot.accounts[i];
        // Each account's line brings its own newline, so the update line can follow the loop
        // directly. With two accounts and shown at 1, only the second line gets the marker.
        text += account.name + " " +
                menuTitleText(account.data.fraction5h, account.data.fraction7d) +
                (i == snapshot.shown ? " •\n" : "\n");
    }
    return text +
           updatedText(shown.updatedAt, shown.isAPISource, shown.budgetFromService,
                       shown.machines) +
           "\n5h " + fmtTok(shown.w5h.tokens) + " tokens\n7d " + fmtTok(shown.w7d.tokens) +
           " tokens";
}

std::string waybarJson(const AccountsSnapshot& snapshot) {
    return waybarJsonWith(snapshot.shownAccount().data, accountsTitleText(snapshot),
                          barTooltipText(snapshot));
}

} // namespace tidepool
