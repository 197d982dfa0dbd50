// Writing a usage snapshot with the JSON writer.
#include "usage/snapshot_json.h"

#include "system/json_writer.h"
#include "system/rfc3339.h"
#include "usage/pace.h"
#include "usage/percent_text.h"

#include <cmath>

namespace tidepool {

namespace {

// Turns snapshots into JSON text by sending keys and values in a fixed order to one JsonWriter.
// writeSnapshotMembers() writes members only, and its callers open and close the object around
// them; that lets accountsSnapshotJson() add its account members to the same object snapshotJson()
// would give. Absent instants and empty optional texts become null, so their keys are present even
// when the value is not known.
void writeWindow(JsonWriter& json, const WindowData& window) {
    json.beginObject();
    json.key("tokens").value(window.tokens);
    json.key("messages").value(window.messages);
    json.key("byModel").beginArray();
    for (const auto& row : window.byModel) {
        json.beginObject().key("name").value(row.name).key("tokens").value(row.tokens).endObject();
    }
    json.endArray();
    json.endObject();
}

// Writes one value in either case, because the caller has already written the key and a key needs
// a value after it.
void writeInstant(JsonWriter& json, const std::optional<Instant>& instant) {
    if (instant) {
        json.value(formatRfc3339UtcMillis(*instant));
    } else {
        json.null();
    }
}

// A budget rounded to whole tokens; budgets are positive and far below the int64 range.
int64_t wholeTokens(double budget) {
    // llround rounds to the nearest whole number, halves away from zero, where the cast alone
    // would cut the fraction: 1234.5 gives 1235.
    return static_cast<int64_t>(std::llround(budget));
}

void writeOptionalText(JsonWriter& json, const std::string& text) {
    if (text.empty()) {
        json.null();
    } else {
        json.value(text);
    }
}

void writeSnapshotMembers(JsonWriter& json, const UsageData& data) {
    json.key("pct5h").value(data.fraction5h);
    json.key("pct7d").value(data.fraction7d);
    json.key("isAPISource").value(data.isAPISource);
    json.key("updatedAt").value(formatRfc3339UtcMillis(data.updatedAt));
    json.key("menuTitle").value(menuTitleText(data.fraction5h, data.fraction7d));
    json.key("w5h");
    writeWindow(json, data.w5h);
    json.key("w7d");
    writeWindow(json, data.w7d);
    json.key("resets5h");
    writeInstant(json, data.resets5h);
    json.key("resets7d");
    writeInstant(json, data.resets7d);
    // The pace as of the snapshot's own instant, so that one snapshot always reads the same.
    json.key("projected5h");
    writeInstant(json, projectedExhaustion(data.resets5h, WINDOW_5H_LENGTH, data.fraction5h,
                                           data.updatedAt));
    json.key("projected7d");
    writeInstant(json, projectedExhaustion(data.resets7d, WINDOW_7D_LENGTH, data.fraction7d,
                                           data.updatedAt));
    json.key("budget5h").value(wholeTokens(data.budget5h));
    json.key("budget7d").value(wholeTokens(data.budget7d));
    json.key("budgetSource").value(data.budgetFromService ? "service" : "default");
    json.key("leftOut").beginArray();
    for (const std::string& folder : data.leftOut) {
        json.value(folder);
    }
    json.endArray();
}

} // namespace

std::string snapshotJson(const UsageData& data) {
    JsonWriter json;
    json.beginObject();
    writeSnapshotMembers(json, data);
    json.endObject();
    return json.text();
}

std::string accountsSnapshotJson(const AccountsSnapshot& snapshot) {
    // Without account groups the snapshot reads as it did before there were accounts.
    if (snapshot.accounts.size() == 1 && snapshot.accounts.front().name.empty()) {
        // A single account that has a name does not end here: it gets the longer form below, with
        // "account" null and one entry in "accounts".
        return snapshotJson(snapshot.accounts.front().data);
    }
    JsonWriter json;
    json.beginObject();
    // The shown account's figures stand at the top level and appear again in its entry of
    // "accounts", since the loop below skips none.
    writeSnapshotMembers(json, snapshot.shownAccount().data);
    json.key("account");
    // With one account the empty text is passed on purpose, as writeOptionalText() turns it into
    // null.
    writeOptionalText(json, snapshot.accounts.size() > 1 ? snapshot.shownAccount().name : "");
    json.key("accounts").beginArray();
    // Each entry is a summary: token counts, resets and projections are written for the shown
    // account alone.
    for (const AccountUsage& account : snapshot.accounts) {
        const UsageData& data = account.data;
        json.beginObject();
        json.key("name").value(account.name);
        json.key("folder").value(account.folder);
        json.key("pct5h").value(data.fraction5h);
        json.key("pct7d").value(data.fraction7d);
        json.key("isAPISource").value(data.isAPISource);
        json.key("menuTitle").value(menuTitleText(data.fraction5h, data.fraction7d));
        json.key("budget5h").value(wholeTokens(data.budget5h));
        json.key("budget7d").value(wholeTokens(data.budget7d));
        json.key("budgetSource").value(data.budgetFromService ? "service" : "default");
        json.key("newestLineAt");
        writeInstant(json, data.newestLine);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

} // namespace tidepool
