// The plain transcript scanner: its own walk, line splitting, JSON and date reading, and tally.
#include "support/plain_transcript_scan.h"

#include "support/plain_json.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace tidepool::test {

namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::nanoseconds;
using Micros = std::chrono::sys_time<microseconds>;

// The names shown for the model identifiers that have one; any other shows as itself.
const std::map<std::string, std::string, std::less<>> SHOWN_NAMES = {
    {"claude-sonnet-4-6", "sonnet-4-6"},        {"claude-opus-4-6", "opus-4-6"},
    {"claude-haiku-4-5-20251001", "haiku-4-5"}, {"claude-sonnet-4-5-20250929", "sonnet-4-5"},
    {"claude-opus-4-5-20251101", "opus-4-5"},   {"claude-opus-4-1-20250805", "opus-4-1"},
};

// Accepts exactly `count` digits, with no sign or blank, and gives nothing when the text is too
// short, so callers need no length check of their own.
std::optional<int> digitsAt(std::string_view text, size_t at, size_t count) {
    if (text.size() < at + count) {
        return std::nullopt;
    }
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// RFC 3339's date-time: YYYY-MM-DDTHH:MM:SS, a fraction of any length, then Z or ±HH:MM. Second
// 60 is a leap second; a fraction finer than a microsecond is cut off.
std::optional<Micros> instantOf(std::string_view text) {
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    // The six fields are tested first: once the seconds are there the text has at least 19
    // characters, which makes the separator lookups valid.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' ||
        text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
        text[16] != ':' || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses days the calendar lacks, such as 30 February or month 13.
    if (!date.ok()) {
        return std::nullopt;
    }
    size_t at = 19;
    int64_t micros = 0;
    if (at < text.size() && text[at] == '.') {
        const size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits after the sixth are passed over but still have to be digits: .1234567 gives
            // 123456.
            if (at - first < 6) {
                micros = micros * 10 + (text[at] - '0');
            }
            ++at;
        }
        if (at == first) {
            return std::nullopt;
        }
        // A short fraction is padded to microseconds: .5 reads as 5 and is multiplied by ten five
        // times, to 500000.
        for (size_t shown = at - first; shown < 6; ++shown) {
            micros *= 10;
        }
    }
    std::chrono::minutes offset{0};
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const auto hours = digitsAt(text, at + 1, 2);
        const auto minutes = digitsAt(text, at + 4, 2);
        if (!hours || !minutes || text[at + 3] != ':' || *hours > 23 || *minutes > 59) {
            return std::nullopt;
        }
        // The offset is how far local time is ahead of UTC, hence subtracted below: 12:00:00+02:00
        // is 10:00:00Z.
        offset = std::chrono::minutes((*hours * 60 + *minutes) * (text[at] == '-' ? -1 : 1));
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    // Adding the seconds as a duration lets a leap second run on: 23:59:60 becomes midnight of the
    // next day.
    return Micros(std::chrono::sys_days(date)) + std::chrono::hours(*hour) +
           std::chrono::minutes(*minute) + std::chrono::seconds(*second) + microseconds(micros) -
           offset;
}

// The tally that one scan passes by reference through folders, files and lines. `tokens` equals
// the sum over byModel, as countLine adds to both together.
struct Count {
    int64_t tokens = 0;
    int64_t messages = 0;
    std::map<std::string, int64_t> byModel;
};

// Adds one line to the tally. A line that is not JSON, not an assistant's or not dated in the
// window is passed over without ending the file; a timestamp equal to the cutoff still counts.
void countLine(std::string_view line, Micros cutoff, Count& count) {
    const std::optional<PlainJson> root = parsePlainJson(line);
    if (!root || root->kind != PlainJson::Kind::object) {
        return;
    }
    const PlainJson* type = root->member("type");
    if (!type || type->kind != PlainJson::Kind::string || type->text != "assistant") {
        return;
    }
    const PlainJson* timestamp = root->member("timestamp");
    if (!timestamp || timestamp->kind != PlainJson::Kind::string) {
        return;
    }
    const std::optional<Micros> at = instantOf(timestamp->text);
    if (!at || *at < cutoff) {
        return;
    }
    // The message counts before its usage is looked at, so one without usage or model raises the
    // messages but no tokens.
    ++count.messages;
    const PlainJson* message = root->member("message");
    const PlainJson* usage = message ? message->member("usage") : nullptr;
    const PlainJson* model = message ? message->member("model") : nullptr;
    if (!usage || usage->kind != PlainJson::Kind::object || !model ||
        model->kind != PlainJson::Kind::string) {
        return;
    }
    int64_t tokens = 0;
    for (const char* figure : {"input_tokens", "output_tokens", "cache_creation_input_tokens"}) {
        const PlainJson* value = usage->member(figure);
        // A figure that is missing or no plain integer adds 0 and leaves the other two standing.
        tokens += value ? value->integer().value_or(0) : 0;
    }
    count.tokens += tokens;
    // The model gets an entry even when its tokens come to 0, and so a row in the window.
    count.byModel[model->text] += tokens;
}

void countFile(const fs::path& path, Micros cutoff, Count& count) {
    struct stat status {};
    // When stat fails the age is unknown, and the file is still tried.
    if (::stat(path.c_str(), &status) == 0) {
        const auto modified = std::chrono::sys_time<nanoseconds>(
            std::chrono::seconds(status.st_mtim.tv_sec) + nanoseconds(status.st_mtim.tv_nsec));
        if (modified < cutoff) {
            return;
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return;
    }
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // The check covers the whole file before any line is counted, so one bad byte leaves out all
    // of its lines.
    if (in.bad() || !isPlainUtf8(text)) {
        return;
    }
    size_t start = 0;
    // A last line without a newline is read too. After a final newline start equals the size, the
    // piece is empty, and start then moves past the size to end the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            countLine(std::string_view(text).substr(start, end - start), cutoff, count);
        }
        start = end + 1;
    }
}

void countFolder(const fs::path& folder, Micros cutoff, Count& count) {
    std::error_code error;
    // An error on opening or advancing ends this folder's walk quietly; what was counted before it
    // stays.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (name.starts_with('.')) {
            continue;
        }
        std::error_code ignored;
        // Linked folders are not entered, so a link back to a parent cannot loop. A link to a
        // regular file passes the branch below, since is_regular_file follows links.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            countFolder(path, cutoff, count);
        } else if (path.extension() == ".jsonl" && it->is_regular_file(ignored)) {
            countFile(path, cutoff, count);
        }
    }
}

} // namespace

std::ostream& operator<<(std::ostream& out, const PlainWindow& window) {
    out << window.tokens << " tokens, " << window.messages << " messages:";
    for (const auto& [tokens, name] : window.rows) {
        out << " " << name << " " << tokens;
    }
    return out;
}

PlainWindow plainWindow(const std::string& root, int64_t hours,
                        std::chrono::sys_time<std::chrono::microseconds> now) {
    const Micros cutoff = now - std::chrono::hours(hours);
    Count count;
    std::error_code error;
    // A root that is missing or no folder gives an empty window, not an error.
    if (fs::is_directory(root, error)) {
        countFolder(root, cutoff, count);
    }
    PlainWindow window{count.tokens, count.messages, {}};
    for (const auto& [model, tokens] : count.byModel) {
        const auto shown = SHOWN_NAMES.find(model);
        // Rows stay one per identifier even if two show the same name; they are not added up.
        window.rows.emplace_back(tokens, shown == SHOWN_NAMES.end() ? model : shown->second);
    }
    // byModel is ordered by identifier, so the rows are sorted again, by tokens and then by shown
    // name, to make windows comparable with ==.
    std::sort(window.rows.begin(), window.rows.end());
    return window;
}

} // namespace tidepool::test
