// A transcript tree that random changes are applied to, the way transcripts change in use and
// the way editors, sync tools and restores change them: lines appended (finished or not, some of
// them kilobytes long, some in forms Claude Code does not write: zone offsets, escaped names,
// blanks, figures of other types or below zero), files rewritten, renamed over, deleted, touched
// back in time, made invalid UTF-8, changed in place with the old modification time put back,
// changed near the start and grown in one write, folders made, removed and made unreadable, the
// root moved away and back, and the clock moved on.
#pragma once

#include "support/temp_tree.h"
#include "system/instant.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tidepool::test {

class ChangingTree {
public:
    // Gives a number from 0 to `count` − 1; the source of every choice.
    using Pick = std::function<uint32_t(uint32_t count)>;

    ChangingTree(Instant start, Pick pick);

    // The folder that holds the transcripts.
    std::string projects() const { return tree_.path("projects"); }
    Instant now() const { return now_; }

    // Applies one change chosen by the pick, and names it for a failure message.
    std::string change();

private:
    struct File {
        std::string unfinished; // the rest of a line written only in part
    };

    std::string newFilePath();
    // A file that holds transcript lines but that the rules pass over: hidden, in a hidden
    // folder, or named with another extension.
    std::string passedOverFilePath();
    std::string someFile();
    std::string someLine(bool assistant);
    // An assistant line in a form Claude Code does not write and the rules still read.
    std::string oddAssistantLine(Instant at, const std::string& note);
    std::string someLines();
    // A place to change in a file of `text`.
    size_t somePlaceIn(const std::string& text);
    // Gives the file a modification time of its own near one of the windows' edges.
    void stampModified(const std::string& relative);
    void appendTo(const std::string& relative, const std::string& bytes);
    std::string readFile(const std::string& relative) const;
    // Gives the folder and every folder below it its owner's full permissions, so that it can
    // be removed.
    void makeReadable(const std::string& relative) const;

    TempTree tree_;
    Pick pick_;
    Instant now_;
    int64_t uniqueMicros_ = 0;
    int64_t lineNumber_ = 0;
    std::map<std::string, File> files_; // by path relative to the temporary tree
    std::vector<std::string> folders_;
};

} // namespace tidepool::test
