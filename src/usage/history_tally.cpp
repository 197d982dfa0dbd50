// Adding each message of a history scan to its day, window, project and session.
#include "usage/history_tally.h"

#include <algorithm>
#include <utility>

namespace tidepool {

// Sorts each message of a transcript file into that file's days, windows and running total, then
// folds finished files into tallies and tallies into one another. HistorySink::onMessage fills a
// FileHistory line by line, HistoryTally::addFile consumes it once the file is finished, and
// HistoryTally::merge joins two tallies. The sums go through UsageBucket, whose add counts a
// message without a model in messages alone and leaves its tokens out.
void UsageBucket::add(std::optional<std::string_view> model, TokenSum lineTokens) {
    ++messages;
    if (!model) {
        return;
    }
    tokens += lineTokens;
    auto found = byModel.find(*model);
    if (found == byModel.end()) {
        found = byModel.emplace(std::string(*model), ModelCount{}).first;
    }
    found->second.tokens += lineTokens;
    ++found->second.messages;
}

void UsageBucket::merge(const UsageBucket& other) {
    tokens += other.tokens;
    messages += other.messages;
    for (const auto& [model, count] : other.byModel) {
        ModelCount& mine = byModel[model];
        mine.tokens += count.tokens;
        mine.messages += count.messages;
    }
}

// The result is a view into the given path, so addFile copies it into a string before keeping it.
std::string_view projectOf(std::string_view relativePath) {
    const size_t slash = relativePath.find('/');
    return slash == std::string_view::npos ? std::string_view() : relativePath.substr(0, slash);
}

// The window and the day are looked up independently: a message outside the range's days can still
// count in a window, but then touches neither the total nor the first and last instants.
void HistorySink::onMessage(Instant at, std::optional<std::string_view> model, TokenSum tokens) {
    if (const auto window = range_.windowIndex(at)) {
        file_.windows[*window].add(model, tokens);
    }
    const auto day = range_.dayOf(at);
    if (!day) {
        return;
    }
    auto found = file_.days.find(day->number);
    if (found == file_.days.end()) {
        found = file_.days.emplace(day->number, DayUsage{*day, {}}).first;
    }
    found->second.usage.add(model, tokens);
    file_.total.add(model, tokens);
    // Lines need not come in time order, so both ends are compared with each message. They are set
    // together, which lets addFile test the first alone and read both.
    file_.first = file_.first ? std::min(*file_.first, at) : at;
    file_.last = file_.last ? std::max(*file_.last, at) : at;
}

namespace {

void mergeDays(std::map<int64_t, DayUsage>& into, const std::map<int64_t, DayUsage>& from) {
    for (const auto& [number, day] : from) {
        auto found = into.find(number);
        if (found == into.end()) {
            into.emplace(number, day);
        } else {
            found->second.usage.merge(day.usage);
        }
    }
}

void mergeWindows(std::map<int, UsageBucket>& into, const std::map<int, UsageBucket>& from) {
    for (const auto& [index, bucket] : from) {
        into[index].merge(bucket);
    }
}

} // namespace

void HistoryTally::addFile(std::string_view relativePath, FileHistory&& file) {
    mergeDays(days, file.days);
    mergeWindows(windows, file.windows);
    // No first instant means no message fell on a day of the range. Such a file may still have
    // added to the windows above, but it makes no session and no project entry.
    if (!file.first) {
        return;
    }
    ProjectTotals& project = projects[std::string(projectOf(relativePath))];
    project.total.merge(file.total);
    ++project.sessions;
    // This moves the file's total away, so the project has to merge it beforehand.
    sessions.push_back(SessionTotals{std::string(projectOf(relativePath)),
                                     std::string(relativePath), std::move(file.total), *file.first,
                                     *file.last});
}

// Days, windows and projects are summed by key, but sessions are appended without looking for
// duplicates, so a file must have been added to only one of the two tallies.
void HistoryTally::merge(HistoryTally&& other) {
    mergeDays(days, other.days);
    mergeWindows(windows, other.windows);
    for (const auto& [name, project] : other.projects) {
        ProjectTotals& mine = projects[name];
        mine.total.merge(project.total);
        mine.sessions += project.sessions;
    }
    sessions.insert(sessions.end(), std::make_move_iterator(other.sessions.begin()),
                    std::make_move_iterator(other.sessions.end()));
}

} // namespace tidepool
