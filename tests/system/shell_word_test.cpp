// Shell words: quoted only when needed, and read back by a real shell as the text they came from.
#include "system/shell_word.h"

#include "system/child_process.h"

#include <gtest/gtest.h>
#include <string>

namespace tidepool {
namespace {

// Checks the quoting of shell words twice: against literal results, then by handing the words to
// /bin/sh and comparing what it prints with the original text. A quote inside the text closes the
// quoted part, adds an escaped quote and opens a new part, so o'neil becomes 'o'\''neil'.
TEST(ShellWord, PathsWithSpecialCharactersAreQuotedOnlyWhenNeeded) {
    const struct {
        const char* path;
        const char* word;
    } cases[] = {
        {"/usr/local/bin/tidepool-statusline", "/usr/local/bin/tidepool-statusline"},
        {"/home/me/my tools/tidepool-statusline", "'/home/me/my tools/tidepool-statusline'"},
        {"/home/o'neil/tidepool-statusline", "'/home/o'\\''neil/tidepool-statusline'"},
        {"/home/$USER/tidepool-statusline", "'/home/$USER/tidepool-statusline'"},
        {"", "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shellWord(c.path), c.word);
    }
}

TEST(ShellWord, AShellReadsBackTheText) {
    const std::string texts[] = {
        "plain-word_1.0", "two words",   "it's", "''", "$HOME `id` $(id)", "a\\b\"c",
        "*?[x]~#;&|<>",   "line\nbreak", "\t",   "",   "h\u00e9llo",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        for (const std::string& word : {shellWord(text), shellQuoted(text)}) {
            // The bar after the text makes an empty text or a trailing line break visible in the
            // output, and shows that the word stayed one argument.
            ChildProcess shell("/bin/sh", {"-c", "printf '%s|' " + word}, ChildOutput::pipe);
            ASSERT_TRUE(shell.launch());
            EXPECT_EQ(shell.readOutputToEnd(), text + "|");
            shell.waitUntilExit();
        }
    }
}

} // namespace
} // namespace tidepool
