// --install and --uninstall against a settings file that another program writes while they edit
// it: that program's write is never lost, and a file that never settles is refused.
#include "statusline/status_line_setup.h"

#include "support/file_text.h"
#include "support/temp_tree.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tidepool {
namespace {

using test::fileText;
using test::folderListing;
using test::TempTree;

constexpr const char* program = "/opt/tidepool/bin/tidepool-statusline";
const std::string ours = R"("statusLine": {"type": "command", "command": "[ -x )" +
                         std::string(program) + " ] && exec " + program + R"( || true"})";

// What one run printed on its two streams, and its exit status.
struct SetupRun {
    int status = 0;
    std::string out;
    std::string err;
};

SetupRun setUp(SetupAction action, const std::string& path, const std::function<void()>& between) {
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    SetupRun run;
    run.status = setUpStatusLine(action, path, program, currentInstant(), out, err, between);
    std::fclose(out);
    std::fclose(err);
    run.out.assign(outText, outSize);
    run.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return run;
}

// Writes `text` over the file as another program would: in place, or by a rename.
void writeAsAnotherProgram(const std::string& path, const std::string& text, bool inPlace) {
    if (inPlace) {
        test::writeText(path, text);
        return;
    }
    test::writeText(path + ".other", text);
    ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);
}

TEST(SetUpStatusLine, AWriteBetweenTheReadAndTheReplacementIsKept) {
    const struct {
        const char* name;
        SetupAction action;
        std::string before;
        // What the other program writes while the first edit is held open.
        std::string theirs;
        bool inPlace;
        std::string after;
    } cases[] = {
        {"install, the other write renamed into place", SetupAction::install,
         R"({"model": "opus"})", R"({"model": "opus", "theme": "dark"})", false,
         R"({"model": "opus", "theme": "dark", )" + ours + "}"},
        // Same size as before and written in place: only the content tells it apart.
        {"install, the other write in place and of the same size", SetupAction::install,
         R"({"model": "opus"})", R"({"model": "best"})", true,
         R"({"model": "best", )" + ours + "}"},
        {"uninstall", SetupAction::uninstall, "{" + ours + R"(, "model": "opus"})",
         "{" + ours + R"(, "model": "haiku", "theme": "dark"})", false,
         R"({"model": "haiku", "theme": "dark"})"},
        {"install into a file created meanwhile", SetupAction::install, "", R"({"model": "opus"})",
         false, R"({"model": "opus", )" + ours + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree home;
        const std::string path = home.path("claude/settings.json");
        home.makeFolder("claude");
        if (!c.before.empty()) {
            home.write("claude/settings.json", c.before);
        }
        int writes = 0;
        const SetupRun run = setUp(c.action, path, [&] {
            if (writes++ == 0) {
                writeAsAnotherProgram(path, c.theirs, c.inPlace);
            }
        });
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(writes, 2);
        EXPECT_EQ(fileText(path), c.after);
        // One backup, of the text that was replaced: the other program's, also where the
        // file was missing when the first attempt read it.
        const std::string listing = folderListing(home.path("claude"));
        const std::string backup = listing.substr(listing.find(' ') + 1);
        ASSERT_EQ(backup.rfind("settings.json.bak-", 0), 0u) << listing;
        EXPECT_EQ(listing, "settings.json " + backup);
        EXPECT_EQ(fileText(home.path("claude/" + backup)), c.theirs);
        EXPECT_NE(run.out.find(backup), std::string::npos) << run.out;
    }
}

TEST(SetUpStatusLine, AFileThatKeepsChangingIsRefusedAsTheLastWriterLeftIt) {
    for (const SetupAction action : {SetupAction::install, SetupAction::uninstall}) {
        SCOPED_TRACE(action == SetupAction::install ? "install" : "uninstall");
        TempTree home;
        const std::string path =
            home.write("claude/settings.json",
                       action == SetupAction::install ? R"({"n": 0})" : "{" + ours + "}");
        int writes = 0;
        std::string last;
        const SetupRun run = setUp(action, path, [&] {
            // Never the form that the edit leaves, so that each attempt has something to do.
            const std::string n = std::to_string(++writes);
            last = action == SetupAction::install ? R"({"n": )" + n + "}"
                                                  : "{" + ours + R"(, "n": )" + n + "}";
            writeAsAnotherProgram(path, last, writes % 2 == 0);
        });
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(path + ": another program kept changing it"), std::string::npos)
            << run.err;
        EXPECT_GT(writes, 1);
        EXPECT_EQ(fileText(path), last);
        // Neither a backup nor a temporary file is left behind.
        EXPECT_EQ(folderListing(home.path("claude")), "settings.json");
    }
}

} // namespace
} // namespace tidepool
