// The changing transcript tree: its files and the random changes made to them.
#include "support/changing_tree.h"

#include "support/transcript_lines.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace tidepool::test {

namespace fs = std::filesystem;

namespace {

const char* const models[] = {"claude-opus-4-6", "claude-sonnet-4-5", "someone-elses-model"};

} // namespace

ChangingTree::ChangingTree(Instant start, Pick pick) : pick_(std::move(pick)), now_(start) {
    tree_.makeFolder("projects");
}

void ChangingTree::makeReadable(const std::string& relative) const {
    const fs::path top(tree_.path(relative));
    std::error_code ignored;
    if (!fs::is_directory(fs::symlink_status(top, ignored))) {
        return;
    }
    fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::directory_iterator(top, ignored)) {
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            makeReadable(fs::relative(entry.path(), tree_.root()).string());
        }
    }
}

std::string ChangingTree::newFilePath() {
    if (folders_.empty() || pick_(4) == 0) {
        // Up to three folders deep.
        std::string folder = "projects/f" + std::to_string(folders_.size());
        for (uint32_t depth = pick_(3); depth > 0; --depth) {
            folder += "/d" + std::to_string(pick_(3));
        }
        folders_.push_back(folder);
    }
    return folders_[pick_(static_cast<uint32_t>(folders_.size()))] + "/s" +
           std::to_string(lineNumber_++) + ".jsonl";
}

std::string ChangingTree::passedOverFilePath() {
    const std::string folder =
        folders_.empty() ? "projects" : folders_[pick_(static_cast<uint32_t>(folders_.size()))];
    const std::string number = std::to_string(lineNumber_++);
    switch (pick_(4)) {
    case 0:
        return folder + "/.s" + number + ".jsonl";
    case 1:
        return folder + "/.hidden/s" + number + ".jsonl";
    case 2:
        return folder + "/s" + number + ".JSONL";
    default:
        return folder + "/s" + number + ".jsonl.bak";
    }
}

std::string ChangingTree::someFile() {
    if (files_.empty()) {
        return newFilePath();
    }
    auto it = files_.begin();
    std::advance(it, pick_(static_cast<uint32_t>(files_.size())));
    return it->first;
}

std::string ChangingTree::someLine(bool assistant) {
    // Every line differs from every other, by its number.
    std::string note = R"(,"note":"é)" + std::to_string(lineNumber_++) + "\"";
    // From eight days back to an hour ahead, near the windows' edges as often as not.
    const double seconds =
        pick_(2) == 0
            ? (static_cast<double>(pick_(194)) - 2.0) * 3600.0 + static_cast<double>(pick_(3600))
        : pick_(2) == 0 ? 5.0 * 3600.0 + static_cast<double>(pick_(121)) - 60.0
                        : 168.0 * 3600.0 + static_cast<double>(pick_(121)) - 60.0;
    const Instant at = secondsBefore(now_, seconds);
    // Now and then a line of kilobytes, so that files often outgrow the ledger's 4 KiB hashes.
    if (pick_(6) == 0) {
        note.insert(note.size() - 1, std::string(1000 + pick_(5000), 'x'));
    }
    if (!assistant) {
        return R"({"type":"user","timestamp":")" + stamp(at) + "\"" + note +
               R"(,"message":{"usage":{"input_tokens":5}}})";
    }
    if (pick_(8) == 0) {
        return R"({"type":"assistant","timestamp":")" + stamp(at) + "\"" + note +
               R"(,"message":{"model":"claude-opus-4-6"}})";
    }
    if (pick_(6) == 0) {
        return oddAssistantLine(at, note);
    }
    std::string line = assistantLine(at, models[pick_(3)], std::to_string(pick_(1000)),
                                     std::to_string(pick_(1000)), std::to_string(pick_(1000)));
    line.insert(line.size() - 1, note);
    return line;
}

std::string ChangingTree::oddAssistantLine(Instant at, const std::string& note) {
    const std::string model = models[pick_(3)];
    const std::string figure = std::to_string(pick_(1000));
    const std::string head = R"({"type":"assistant","timestamp":")";
    const auto usageLine = [&](const std::string& timestamp, const std::string& usage) {
        return head + timestamp + "\"" + note + R"(,"message":{"model":")" + model +
               R"(","usage":{)" + usage + "}}}";
    };
    switch (pick_(6)) {
    case 0: {
        // Another zone's offset, and the separators in lower case.
        const bool east = pick_(2) == 0;
        std::string text = stamp(plusSeconds(at, east ? 2.0 * 3600.0 : -5.5 * 3600.0));
        text[10] = 't';
        text.replace(text.size() - 1, 1, east ? "+02:00" : "-05:30");
        return usageLine(text, R"("input_tokens":)" + figure);
    }
    case 1:
        // Member names written with escapes.
        return R"({"typ\u0065":"assistant","time\u0073tamp":")" + stamp(at) + "\"" + note +
               R"(,"message":{"model":")" + model + R"(","\u0075sage":{"\u0069nput_tokens":)" +
               figure + "}}}";
    case 2: {
        // Figures that count as nothing beside one that counts: a string, a fraction, a literal,
        // and integers beyond 64 bits.
        const char* const nothing[] = {
            R"("12")", "12.5", "null", "true", "9223372036854775808", "99999999999999999999"};
        return usageLine(stamp(at), R"("input_tokens":)" + figure + R"(,"output_tokens":)" +
                                        nothing[pick_(6)]);
    }
    case 3:
        // A figure below zero counts as written.
        return usageLine(stamp(at), R"("input_tokens":-)" + figure + R"(,"output_tokens":2000)");
    case 4:
        // A usage that is not an object, or a model that is not a string: a message without
        // tokens.
        return pick_(2) == 0 ? head + stamp(at) + "\"" + note + R"(,"message":{"model":")" + model +
                                   R"(","usage":[)" + figure + "]}}"
                             : head + stamp(at) + "\"" + note + R"(,"message":{"model":)" + figure +
                                   R"(,"usage":{"input_tokens":)" + figure + "}}}";
    default:
        // Blanks around the value and between its parts, a carriage return last.
        return " \t{ \"type\" : \"assistant\" , \"timestamp\" : \"" + stamp(at) + "\"" + note +
               R"( , "message" : { "model" : ")" + model + R"(" , "usage" : { "input_tokens" : )" +
               figure + " } } } \r";
    }
}

size_t ChangingTree::somePlaceIn(const std::string& text) {
    // A change further inside a file that grows before the ledger's next update is seen only
    // at the ledger's hourly whole read (a test of its own): here within the 4 KiB at either end.
    constexpr size_t ends = 4096;
    if (text.size() <= 2 * ends) {
        return pick_(static_cast<uint32_t>(text.size()));
    }
    const size_t at = pick_(2 * ends);
    return at < ends ? at : text.size() - 2 * ends + at;
}

std::string ChangingTree::someLines() {
    std::string text;
    for (uint32_t count = 1 + pick_(4); count > 0; --count) {
        text += someLine(pick_(4) != 0) + (pick_(10) == 0 ? "\n\n" : "\n");
    }
    return text;
}

void ChangingTree::stampModified(const std::string& relative) {
    // Each time differs from every earlier one, so that a change never leaves a file's time
    // and size as they were.
    uniqueMicros_ += 1000;
    const double seconds = pick_(2) == 0   ? 1.0
                           : pick_(2) == 0 ? 5.0 * 3600.0 + static_cast<double>(pick_(7)) - 3.0
                           : pick_(2) == 0 ? 168.0 * 3600.0 + static_cast<double>(pick_(7)) - 3.0
                                           : -60.0;
    tree_.setModified(relative, secondsBefore(now_, seconds) +
                                    std::chrono::microseconds(uniqueMicros_ % 1000000));
}

void ChangingTree::appendTo(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(tree_.path(relative)).parent_path());
    std::ofstream out(tree_.path(relative), std::ios::binary | std::ios::app);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot append to " + relative);
    }
}

std::string ChangingTree::readFile(const std::string& relative) const {
    std::ifstream in(tree_.path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ChangingTree::change() {
    switch (pick_(20)) {
    case 0:
    case 1:
    case 2: {
        const std::string file = someFile();
        File& state = files_[file];
        // Most often the writer finishes the line it left unfinished; sometimes more is written
        // right after it, and the two make one line.
        std::string bytes =
            pick_(3) != 0 && !state.unfinished.empty() ? state.unfinished + "\n" : std::string();
        state.unfinished.clear();
        appendTo(file, bytes + someLines());
        stampModified(file);
        return "append lines to " + file;
    }
    case 3: {
        const std::string file = pick_(5) == 0 ? passedOverFilePath() : newFilePath();
        files_[file] = File{};
        appendTo(file, someLines());
        stampModified(file);
        return "new file " + file;
    }
    case 4: {
        // Cut anywhere, the middle of a two-byte character included, or just before the line
        // feed, which leaves a whole line that counts as the file's last.
        const std::string file = someFile();
        const std::string line = someLine(pick_(4) != 0);
        const size_t cut =
            pick_(2) == 0 ? line.size() : 1 + pick_(static_cast<uint32_t>(line.size() - 1));
        File& state = files_[file];
        appendTo(file, state.unfinished + line.substr(0, cut));
        state.unfinished = line.substr(cut);
        stampModified(file);
        return "unfinished line in " + file;
    }
    case 5: {
        const std::string file = someFile();
        File& state = files_[file];
        appendTo(file, state.unfinished + "\n");
        state.unfinished.clear();
        stampModified(file);
        return "finish the line of " + file;
    }
    case 6: {
        // The same inode, shorter, as long or longer.
        const std::string file = someFile();
        tree_.write(file, someLines());
        files_[file] = File{};
        stampModified(file);
        return "rewrite in place " + file;
    }
    case 7:
    case 8: {
        // One byte changed, the size kept: a digit (another token figure or time), or a byte
        // that makes the file invalid UTF-8.
        const std::string file = someFile();
        std::string text = readFile(file);
        if (text.empty()) {
            return "nothing to change in " + file;
        }
        size_t at = somePlaceIn(text);
        if (pick_(2) == 0) {
            const size_t digit = text.find_first_of("0123456789", at);
            if (digit != std::string::npos) {
                at = digit;
                text[at] = static_cast<char>('0' + (text[at] - '0' + 1 + pick_(8)) % 10);
            }
        } else {
            text[at] = '\xFF';
        }
        tree_.write(file, text);
        stampModified(file);
        return "change one byte of " + file;
    }
    case 9: {
        const std::string target = someFile();
        std::string source = someFile();
        if (source == target || pick_(2) == 0) {
            // A new file written aside and moved over the old one.
            source = target + ".new";
            appendTo(source, someLines());
        } else if (!fs::exists(tree_.path(source))) {
            return "nothing to rename";
        } else {
            files_[target] = files_[source];
            files_.erase(source);
        }
        stampModified(source);
        fs::rename(tree_.path(source), tree_.path(target));
        files_.try_emplace(target);
        return "rename " + source + " over " + target;
    }
    case 10: {
        const std::string file = someFile();
        fs::remove(tree_.path(file));
        files_.erase(file);
        return "delete " + file;
    }
    case 11: {
        if (folders_.empty()) {
            return "no folder to delete";
        }
        const size_t which = pick_(static_cast<uint32_t>(folders_.size()));
        const std::string folder = folders_[which];
        makeReadable(folder);
        fs::remove_all(tree_.path(folder));
        const auto inside = [&](const std::string& path) {
            return path == folder || path.starts_with(folder + "/");
        };
        std::erase_if(files_, [&](const auto& file) { return inside(file.first); });
        std::erase_if(folders_, inside);
        return "delete folder " + folder;
    }
    case 12: {
        const std::string file = someFile();
        if (!fs::exists(tree_.path(file))) {
            return "nothing to touch";
        }
        stampModified(file);
        return "touch " + file;
    }
    case 13: {
        // Not a file the rules pass over: writes through its hidden name would change a
        // transcript that no watch sees change, which only the walk finds.
        const std::string file = someFile();
        if (!fs::exists(tree_.path(file)) || file.find("/.") != std::string::npos ||
            !file.ends_with(".jsonl")) {
            return "nothing to link";
        }
        const std::string link = newFilePath();
        fs::create_directories(fs::path(tree_.path(link)).parent_path());
        fs::create_hard_link(tree_.path(file), tree_.path(link));
        files_[link] = files_[file];
        return "hard link " + link + " to " + file;
    }
    case 14: {
        // Unreadable but still writable, or readable again (which a test run as root does not
        // see).
        const std::string file = someFile();
        if (!fs::exists(tree_.path(file))) {
            return "nothing to lock";
        }
        const bool readable =
            (fs::status(tree_.path(file)).permissions() & fs::perms::owner_read) != fs::perms::none;
        fs::permissions(tree_.path(file), readable ? fs::perms::owner_write : fs::perms::owner_all);
        return (readable ? "lock " : "unlock ") + file;
    }
    case 15: {
        // What an editor or a restore does and a writer of transcripts does not: a token figure
        // near the start changed and lines appended, in one write, so that the file only grew.
        const std::string file = someFile();
        std::string text = readFile(file);
        const size_t digit = text.find_first_of("123456789");
        if (digit == std::string::npos || digit >= 4096) {
            return "nothing to rewrite in " + file;
        }
        text[digit] = static_cast<char>('1' + (text[digit] - '1' + 1 + pick_(8)) % 9);
        files_[file] = File{};
        tree_.write(file, text + someLines());
        stampModified(file);
        return "change near the start and grow " + file;
    }
    case 16: {
        // One digit changed in place and the old modification time put back: only the change
        // time tells.
        const std::string file = someFile();
        std::string text = readFile(file);
        const size_t digit =
            text.empty() ? std::string::npos : text.find_first_of("0123456789", somePlaceIn(text));
        if (digit == std::string::npos) {
            return "nothing to change in " + file;
        }
        const auto modified = fs::last_write_time(tree_.path(file));
        text[digit] = static_cast<char>('0' + (text[digit] - '0' + 1 + pick_(8)) % 10);
        tree_.write(file, text);
        fs::last_write_time(tree_.path(file), modified);
        return "change one digit of " + file + " and put its time back";
    }
    case 17: {
        // A folder that cannot be listed, or can again (which a test run as root does not see).
        if (folders_.empty()) {
            return "no folder to lock";
        }
        const std::string folder = folders_[pick_(static_cast<uint32_t>(folders_.size()))];
        if (!fs::exists(tree_.path(folder))) {
            return "nothing to lock";
        }
        const bool listable = (fs::status(tree_.path(folder)).permissions() &
                               fs::perms::owner_read) != fs::perms::none;
        if (listable) {
            fs::permissions(tree_.path(folder), fs::perms::owner_read, fs::perm_options::remove);
        } else {
            makeReadable(folder);
        }
        return (listable ? "lock folder " : "unlock folder ") + folder;
    }
    case 18: {
        // The root moved away and back, or removed and made again by the next file written.
        const std::string away = "projects.away";
        if (fs::exists(tree_.path(away))) {
            if (fs::exists(tree_.path("projects"))) {
                makeReadable(away);
                fs::remove_all(tree_.path(away));
                return "drop the root moved away";
            }
            fs::rename(tree_.path(away), tree_.path("projects"));
            return "move the root back";
        }
        if (!fs::exists(tree_.path("projects"))) {
            return "no root to move";
        }
        if (pick_(2) == 0) {
            fs::rename(tree_.path("projects"), tree_.path(away));
            return "move the root away";
        }
        makeReadable("projects");
        fs::remove_all(tree_.path("projects"));
        files_.clear();
        folders_.clear();
        return "remove the root";
    }
    default: {
        // Now and then set back, as a clock can be.
        const double steps[] = {1.0, 3600.0, 4.0 * 3600.0, 2.0 * 86400.0, -86400.0};
        now_ = plusSeconds(now_, steps[pick_(5)]);
        return "the clock moves";
    }
    }
}

} // namespace tidepool::test
