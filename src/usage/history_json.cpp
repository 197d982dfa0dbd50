// Writing a usage history and the current snapshot with the JSON writer.
#include "usage/history_json.h"

#include "system/json_writer.h"
#include "system/rfc3339.h"
#include "usage/fmt_tok.h"
#include "usage/model_names.h"
#include "usage/percent_text.h"
#include "usage/snapshot_json.h"
#include "usage/window_budgets.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace tidepool {

namespace {

// Turns a scan's tallies and a usage snapshot into JSON text. One JsonWriter is passed down
// through the helpers, which append to whatever object is open, so the caller opens and closes it
// and the order of calls is the order of members. Days, windows, projects and sessions share
// writeBucket for their totals and rows by model. Model, project and session lists are sorted here
// through pointers into the tallies, which must outlive the call that sorts them.
struct ModelRow {
    const std::string* model;
    int64_t tokens;
    int64_t messages;
};

void writeTokens(JsonWriter& json, int64_t tokens) {
    json.key("tokens").value(tokens);
    json.key("tokensText").value(fmtTok(tokens));
}

// The bucket's members, written into the object that is open.
void writeBucket(JsonWriter& json, const UsageBucket& bucket) {
    // The sum is brought into int64_t first, because fmtTok takes that type.
    writeTokens(json, clampToInt64(bucket.tokens));
    json.key("messages").value(bucket.messages);
    std::vector<ModelRow> rows;
    rows.reserve(bucket.byModel.size());
    for (const auto& [model, count] : bucket.byModel) {
        rows.push_back({&model, clampToInt64(count.tokens), count.messages});
    }
    // Tokens are compared with a and b swapped and names unswapped, giving the largest first and
    // equal counts by model id: A 500, B 900, C 500 come out as B, A, C.
    std::sort(rows.begin(), rows.end(), [](const ModelRow& a, const ModelRow& b) {
        return std::tie(b.tokens, *a.model) < std::tie(a.tokens, *b.model);
    });
    json.key("byModel").beginArray();
    for (const ModelRow& row : rows) {
        const auto name = shortName(*row.model);
        json.beginObject();
        // A model that shortName has no name for is shown under its full id.
        json.key("name").value(name ? *name : *row.model);
        json.key("model").value(*row.model);
        writeTokens(json, row.tokens);
        json.key("messages").value(row.messages);
        json.endObject();
    }
    json.endArray();
}

void writeCurrent(JsonWriter& json, const UsageData& snapshot) {
    json.key("current").beginObject();
    json.key("percent5h").value(wholePercent(snapshot.fraction5h));
    json.key("percent7d").value(wholePercent(snapshot.fraction7d));
    json.key("source").value(snapshot.isAPISource ? "API" : "local");
    json.key("tokens5hText").value(fmtTok(snapshot.w5h.tokens));
    json.key("tokens7dText").value(fmtTok(snapshot.w7d.tokens));
    json.endObject();
    // snapshotJson returns finished JSON text, so it goes through raw and not through value as a
    // string would.
    json.key("snapshot").raw(snapshotJson(snapshot));
}

void writeDay(JsonWriter& json, const LocalDay& day, const UsageBucket& usage) {
    json.beginObject();
    json.key("date").value(localDayText(day));
    json.key("start").value(formatRfc3339LocalMillis(day.start));
    writeBucket(json, usage);
    json.endObject();
}

// Writes one entry for each day of the range, with zero counts where nothing was tallied, then the
// days after the range that the tally holds.
void writeDaily(JsonWriter& json, const HistoryRange& range, const HistoryTally& tally) {
    const UsageBucket empty;
    json.key("daily").beginArray();
    for (const LocalDay& day : range.days()) {
        const auto found = tally.days.find(day.number);
        writeDay(json, day, found == tally.days.end() ? empty : found->second.usage);
    }
    for (const auto& [number, day] : tally.days) {
        // Strictly greater, since the range's last day was written above: with a last day numbered
        // 20000, 20001 is added and 20000 is not repeated. back() is valid because HistoryRange
        // holds at least one day.
        if (number > range.days().back().number) {
            writeDay(json, day.day, day.usage);
        }
    }
    json.endArray();
}

void writeWindows(JsonWriter& json, const HistoryRange& range, const HistoryTally& tally) {
    const UsageBucket empty;
    json.key("windows5h").beginArray();
    // Window 0 is the newest, so counting down from 33 to 0 lists the 34 windows oldest first, in
    // the same direction as the days.
    for (int index = range.windowCount() - 1; index >= 0; --index) {
        const auto found = tally.windows.find(index);
        const UsageBucket& usage = found == tally.windows.end() ? empty : found->second;
        json.beginObject();
        json.key("start").value(formatRfc3339LocalMillis(range.windowStart(index)));
        json.key("end").value(formatRfc3339LocalMillis(range.windowEnd(index)));
        // The cast keeps the division in floating point. The oldest window spans only 3 hours but
        // is still measured against the full 5-hour limit.
        json.key("percentOfBudget")
            .value(wholePercent(static_cast<double>(clampToInt64(usage.tokens)) / LIMIT_5H));
        writeBucket(json, usage);
        json.endObject();
    }
    json.endArray();
}

void writeProjects(JsonWriter& json, const HistoryTally& tally) {
    // Holds pointers to the names and totals, so sorting moves no strings or tables by model.
    std::vector<std::pair<const std::string*, const ProjectTotals*>> projects;
    for (const auto& [name, totals] : tally.projects) {
        projects.emplace_back(&name, &totals);
    }
    std::sort(projects.begin(), projects.end(), [](const auto& a, const auto& b) {
        return std::tie(b.second->total.tokens, *a.first) <
               std::tie(a.second->total.tokens, *b.first);
    });
    json.key("projects").beginArray();
    for (const auto& [name, totals] : projects) {
        json.beginObject();
        json.key("name").value(*name);
        json.key("sessions").value(totals->sessions);
        writeBucket(json, totals->total);
        json.endObject();
    }
    json.endArray();
}

// Lists only the largest sessions, though "sessionCount" covers all of them, so a reader can tell
// that the list was cut.
void writeSessions(JsonWriter& json, const HistoryTally& tally, size_t topSessions) {
    std::vector<const SessionTotals*> sessions;
    sessions.reserve(tally.sessions.size());
    for (const SessionTotals& session : tally.sessions) {
        sessions.push_back(&session);
    }
    // Keeps partial_sort's middle within the vector: with 3 sessions and a limit of 10, 3 are
    // shown.
    const size_t shown = std::min(topSessions, sessions.size());
    // Only the first `shown` places end up in order, and only those are read below. The comparison
    // must stay the same as in NumberedHistory::nameLargestSessions, which gives rows by model
    // just to the sessions it ranks largest; a different order here could list sessions with an
    // empty "byModel".
    std::partial_sort(sessions.begin(), sessions.begin() + static_cast<std::ptrdiff_t>(shown),
                      sessions.end(), [](const SessionTotals* a, const SessionTotals* b) {
                          return std::tie(b->total.tokens, a->file) <
                                 std::tie(a->total.tokens, b->file);
                      });
    json.key("sessionCount").value(static_cast<int64_t>(sessions.size()));
    json.key("sessions").beginArray();
    for (size_t i = 0; i < shown; ++i) {
        const SessionTotals& session = *sessions[i];
        json.beginObject();
        json.key("project").value(session.project);
        json.key("file").value(session.file);
        json.key("first").value(formatRfc3339LocalMillis(session.first));
        json.key("last").value(formatRfc3339LocalMillis(session.last));
        writeBucket(json, session.total);
        json.endObject();
    }
    json.endArray();
}

// Keeps the order in which the scan added the machines. MachineTotals has no counts by model, so
// the members are written directly and not by writeBucket.
void writeMachines(JsonWriter& json, const std::vector<MachineTotals>& machines) {
    json.key("machines").beginArray();
    for (const MachineTotals& machine : machines) {
        json.beginObject();
        json.key("name").value(machine.name);
        json.key("folder").value(machine.folder);
        writeTokens(json, clampToInt64(machine.tokens));
        json.key("messages").value(machine.messages);
        json.endObject();
    }
    json.endArray();
}

// Opens no object of its own, which lets the same members serve both the top level and each
// account's "history".
void writeHistoryMembers(JsonWriter& json, const HistoryRange& range, const HistoryScan& scan,
                         const UsageData& snapshot, size_t topSessions) {
    // Time and days come from the range and not from the scan, so every account in one document
    // reports the same values.
    json.key("scannedAt").value(formatRfc3339LocalMillis(range.now()));
    // The number of days really held: a range asked for 0 days holds 1 and reports 1.
    json.key("days").value(static_cast<int64_t>(range.days().size()));
    json.key("files").value(scan.files);
    json.key("bytes").value(scan.bytes);
    writeCurrent(json, snapshot);
    writeDaily(json, range, scan.tally);
    writeWindows(json, range, scan.tally);
    writeProjects(json, scan.tally);
    writeSessions(json, scan.tally, topSessions);
    writeMachines(json, scan.machines);
}

} // namespace

std::string historyJson(const HistoryRange& range, const HistoryScan& scan,
                        const UsageData& snapshot, size_t topSessions) {
    JsonWriter json;
    json.beginObject();
    writeHistoryMembers(json, range, scan, snapshot, topSessions);
    json.endObject();
    return json.text();
}

std::string accountsHistoryJson(const HistoryRange& range,
                                const std::vector<AccountHistory>& accounts, size_t shown,
                                size_t topSessions) {
    // at() throws std::out_of_range when `shown` is not an index of the list, which includes an
    // empty list, before anything is written.
    const AccountHistory& shownAccount = accounts.at(shown);
    JsonWriter json;
    json.beginObject();
    writeHistoryMembers(json, range, shownAccount.scan, shownAccount.snapshot, topSessions);
    json.key("account").value(shownAccount.name);
    json.key("accounts").beginArray();
    // The shown account is written here again with the others, so its history appears twice in the
    // text.
    for (const AccountHistory& account : accounts) {
        json.beginObject();
        json.key("name").value(account.name);
        json.key("folder").value(account.folder);
        json.key("history").beginObject();
        writeHistoryMembers(json, range, account.scan, account.snapshot, topSessions);
        json.endObject();
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

} // namespace tidepool
