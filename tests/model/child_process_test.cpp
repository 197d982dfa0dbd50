// ChildProcess on stand-in executables, and the trimming of lookup output.
#include "system/child_process.h"
#include "system/text_trim.h"

#include "model/support/stand_in.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace tidepool::test {
namespace {

// Runs small scripts through ChildProcess in the order launch, wait, read, and compares what they
// recorded or printed with what was passed in. Launches that fail and a child never launched go
// through the same waiting and reading, which must return with no output. The last test covers
// trimWhitespaceAndNewlines on its own.
TEST(ChildProcessTest, PassesEveryArgumentVerbatimWithNoShell) {
    TempTree tree;
    const std::string recorder = tree.path("record");
    writeExecutable(recorder, recordArgumentsScript(tree.path("args")));
    const std::vector<std::string> arguments = {
        "unload", "/home/a b/Library/x.plist", "$HOME", "; echo hi", "'q'", ""};
    ChildProcess child(recorder, arguments);
    ASSERT_TRUE(child.launch());
    child.waitUntilExit();
    EXPECT_EQ(recordedArguments(tree.path("args")), arguments);
}

TEST(ChildProcessTest, ReadsAllPipedOutputAfterTheChildEnds) {
    TempTree tree;
    const std::string printer = tree.path("print");
    // The first line comes from the script and the second from its argument, without a final line
    // break, so both a kept line break and an unfinished last line are checked.
    writeExecutable(printer, "printf 'first\\n'\nprintf '%s' \"$1\"");
    ChildProcess child(printer, {"second"}, ChildOutput::Pipe);
    ASSERT_TRUE(child.launch());
    child.waitUntilExit();
    EXPECT_EQ(child.readOutputToEnd(), "first\nsecond");
}

TEST(ChildProcessTest, AFailedLaunchLeavesNothingToWaitForOrRead) {
    TempTree tree;
    tree.write("not-executable", "#!/bin/sh\n");
    // A missing file, a file without execute permission, an empty path and a bare name: "sh" must
    // fail too, so no search through PATH takes place.
    for (const std::string& executable :
         {tree.path("missing"), tree.path("not-executable"), std::string(), std::string("sh")}) {
        ChildProcess child(executable, {"python3"}, ChildOutput::Pipe);
        EXPECT_FALSE(child.launch()) << executable;
        child.waitUntilExit();
        EXPECT_EQ(child.readOutputToEnd(), "") << executable;
    }
}

TEST(ChildProcessTest, WaitingWithoutALaunchReturnsAtOnce) {
    ChildProcess child("/bin/true", {});
    child.waitUntilExit();
    EXPECT_EQ(child.readOutputToEnd(), "");
}

TEST(TextTrimTest, TrimsWhiteSpaceAndLineBreaksAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Multi-byte characters appear among both the trimmed and the kept, so a trim of ASCII bytes
    // alone would fail; text of white space only becomes empty.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {" \t\r\n\v\fabc def\n", "abc def"},
        {"\xC2\x85\xC2\xA0x\xE3\x80\x80", "x"},
        {"\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9", ""},
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
        {"caf\xC3\xA9 ", "caf\xC3\xA9"},
        {"\xF0\x9F\xA6\x80\n", "\xF0\x9F\xA6\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
    }
}

} // namespace
} // namespace tidepool::test
