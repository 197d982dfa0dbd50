#include "usage/snapshot_json.h"

#include "system/json_writer.h"
#include "system/rfc3339.h"
#include "usage/percent_text.h"

namespace tidepool {

namespace {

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

} // namespace

std::string snapshotJson(const UsageData& data) {
    JsonWriter json;
    json.beginObject();
    json.key("pct5h").value(data.pct5h);
    json.key("pct7d").value(data.pct7d);
    json.key("isAPISource").value(data.isAPISource);
    json.key("updatedAt").value(formatRfc3339UtcMillis(data.updatedAt));
    json.key("menuTitle").value(menuTitleText(data.pct5h, data.pct7d));
    json.key("w5h");
    writeWindow(json, data.w5h);
    json.key("w7d");
    writeWindow(json, data.w7d);
    json.endObject();
    return json.text();
}

} // namespace tidepool
