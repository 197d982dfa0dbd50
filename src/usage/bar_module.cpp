// The status bars' tooltip text and waybar object, from one snapshot.
#include "usage/bar_module.h"

#include "system/json_writer.h"
#include "usage/crab_state.h"
#include "usage/fmt_tok.h"
#include "usage/percent_text.h"
#include "usage/updated_text.h"

namespace tidepool {

std::string barTooltipText(const UsageData& data) {
    return menuTitleText(data.fraction5h, data.fraction7d) + "\n" +
           updatedText(data.updatedAt, data.isAPISource, data.budgetFromService, data.machines,
                       data.leftOut) +
           "\n5h " + fmtTok(data.w5h.tokens) + " tokens\n7d " + fmtTok(data.w7d.tokens) + " tokens";
}

std::string waybarJson(const UsageData& data) {
    JsonWriter json;
    json.beginObject();
    json.key("text").value(menuTitleText(data.fraction5h, data.fraction7d));
    json.key("tooltip").value(barTooltipText(data));
    json.key("class").value(crabStateName(crabStateFor(data.fraction5h, data.fraction7d)));
    json.key("percentage").value(wholePercent(largerFraction(data.fraction5h, data.fraction7d)));
    json.endObject();
    return json.text();
}

} // namespace tidepool
