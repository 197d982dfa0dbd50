// One window read by a fresh ledger: what a first refresh counts, to compare other reads with.
#pragma once

#include "support/plain_transcript_scan.h"
#include "support/temp_tree.h"
#include "support/transcript_lines.h"
#include "system/instant.h"
#include "usage/records.h"
#include "usage/transcript_ledger.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tidepool::test {

// The window of `hours` hours before `now` from the tree below `root`, read in one update.
inline WindowData freshWindow(const std::string& root, int64_t hours, Instant now) {
    TranscriptLedger ledger(hours);
    ledger.update(root, now);
    return ledger.tally(hours);
}

// The instant the fixture trees of the scanner's tests are read at.
inline const Instant FIXTURE_NOW = instantAt("2026-06-01T12:00:00Z");

// The window of `hours` hours before FIXTURE_NOW from the fixture's projects/ folder.
inline WindowData fixtureWindow(const TempTree& tree, int64_t hours = 5) {
    return freshWindow(tree.path("projects"), hours, FIXTURE_NOW);
}

// One row of a window's models, to compare whole lists.
struct ModelRow {
    std::string name;
    int64_t tokens;
    bool operator==(const ModelRow&) const = default;
};

inline std::vector<ModelRow> rowsOf(const WindowData& window) {
    std::vector<ModelRow> rows;
    for (const auto& row : window.byModel) {
        rows.push_back({row.name, row.tokens});
    }
    return rows;
}

// A window in the plain scanner's form, to compare with what it counts.
inline PlainWindow plainFormOf(const WindowData& window) {
    PlainWindow plain{window.tokens, window.messages, {}};
    for (const auto& row : window.byModel) {
        plain.rows.emplace_back(row.tokens, row.name);
    }
    std::sort(plain.rows.begin(), plain.rows.end());
    return plain;
}

inline std::ostream& operator<<(std::ostream& out, const ModelRow& row) {
    return out << row.name << ":" << row.tokens;
}

} // namespace tidepool::test
