// Putting the status line into settings text and taking it out: shell quoting that a real shell
// reads back, which commands count as ours, and edits that leave every other byte alone.
#include "statusline/status_line_settings.h"

#include "support/temp_tree.h"
#include "system/child_process.h"
#include "system/json_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tidepool {
namespace {

using test::TempTree;

// Nothing in this path needs shell quotes, so it stands bare in the expected commands below.
constexpr const char* program = "/opt/tidepool/bin/tidepool-statusline";
// What install adds where there was no status line, as it stands in the JSON text.
const std::string addedCommand =
    "\"[ -x /opt/tidepool/bin/tidepool-statusline ] && exec /opt/tidepool/bin/tidepool-statusline "
    "|| true\"";

// Command lines as users write them, with the characters that quoting gets wrong.
const std::string commandLines[] = {
    "printf '%s|' a \"b c\" 'it'\"'\"'s'",
    "echo \"$((1 + 2))\" | tr 0-9 a-j",
    "printf 'two\\nlines'; echo; echo second",
    "echo 'h\u00e9llo \u2713' && echo \"\\\\back\\\\slash\" `echo tick`",
    "x='it'\\''s'; echo \"$x\"",
    "echo '''' \"'\" \\'",
    "cat >/dev/null; echo read",
    "",
};

// What /bin/sh prints for `command`, given "input" on standard input.
std::string shellOutput(const std::string& command) {
    // The line feed before the closing brace ends the command, whatever it ends with; a brace on
    // the same line could be taken as one more argument. The braces also give the whole line, not
    // just its first command, the piped input, which the line starting with cat reads.
    ChildProcess shell("/bin/sh", {"-c", "printf input | { " + command + "\n}"}, ChildOutput::pipe);
    EXPECT_TRUE(shell.launch());
    // Output is read to its end before the wait, since a child that fills the pipe cannot exit
    // until someone empties it.
    std::string output = shell.readOutputToEnd();
    shell.waitUntilExit();
    return output;
}

// The three stages share one path and depend on their order: the program is executable, then
// deleted, then written again without the execute bit. In the last two the guard's test fails and
// the part after || has to take over.
TEST(ShellQuoting, TheGuardRunsTheProgramWhileItIsThereAndTheSameCommandLineAlways) {
    // A stand-in for the program that marks its output and runs what follows its "--", as the
    // real one prints what that command prints.
    TempTree tree;
    // The space in the folder name forces the path to be quoted both in the guard's test and after
    // exec.
    const std::string standIn = tree.path("my tools/tidepool-statusline");
    // Without "--" as first argument it prints its mark and stops. With it, shift drops the "--"
    // and exec runs the remaining arguments, here sh -c and the user's line, with the quoting
    // already undone by the outer shell.
    const std::string script =
        "#!/bin/sh\nprintf 'ours|'\n[ \"$1\" = -- ] || exit 0\nshift\nexec \"$@\"\n";
    tree.write("my tools/tidepool-statusline", script);
    // The first stage needs the execute bit, or the guard would pass the program over and the mark
    // would be missing.
    ASSERT_EQ(chmod(standIn.c_str(), 0755), 0);
    // The mark is what the program itself should add in front of the user's output: "ours|" while
    // it can run, nothing otherwise.
    const auto expectEach = [&](const std::string& mark) {
        EXPECT_EQ(shellOutput(ownCommand(standIn, std::nullopt)), mark);
        for (const std::string& line : commandLines) {
            SCOPED_TRACE(line);
            // The expected text comes from running the bare line in the same shell, so a quoting
            // error shows as a difference in output, without a hand-written result for each line.
            EXPECT_EQ(shellOutput(ownCommand(standIn, line)), mark + shellOutput(line));
            // Keeps the comparison above from passing on two empty outputs: a line that is not
            // empty has to print something. The empty line is exempt.
            EXPECT_FALSE(shellOutput(line).empty() && !line.empty());
        }
    };
    {
        SCOPED_TRACE("the program is there");
        expectEach("ours|");
    }
    {
        // The package taken out, or the copy in the home deleted: the user's line alone.
        SCOPED_TRACE("the program is gone");
        // If the file stayed, the guard would still find it and this stage would test the first
        // one again.
        ASSERT_EQ(unlink(standIn.c_str()), 0);
        expectEach("");
    }
    {
        SCOPED_TRACE("the program is there but cannot run");
        // The file is created anew after the unlink and no chmod follows, so it exists but fails
        // the -x test.
        tree.write("my tools/tidepool-statusline", script);
        expectEach("");
    }
}

// Writing and parsing must be exact inverses. The paths cover one that needs no quotes, one with a
// space, one with an apostrophe, which single quotes cannot hold directly, and a bare name without
// a folder.
TEST(ParseOwnCommand, ReadsBackWhatOwnCommandWrites) {
    for (const char* path : {program, "/home/me/my tools/tidepool-statusline",
                             "/home/o'neil/tidepool-statusline", "tidepool-statusline"}) {
        SCOPED_TRACE(path);
        const auto bare = parseOwnCommand(ownCommand(path, std::nullopt));
        ASSERT_TRUE(bare.has_value());
        EXPECT_EQ(bare->program, path);
        // An absent line and an empty one are different answers. Without a user's line this stays
        // unset, while the empty entry of commandLines must come back below as a set, empty
        // string.
        EXPECT_FALSE(bare->wrapped.has_value());
        EXPECT_TRUE(bare->guarded);
        for (const std::string& line : commandLines) {
            SCOPED_TRACE(line);
            const auto wrapper = parseOwnCommand(ownCommand(path, line));
            ASSERT_TRUE(wrapper.has_value());
            EXPECT_EQ(wrapper->program, path);
            // Compares the line after unquoting, byte for byte. An unset optional is unequal to
            // any string, so the empty line is checked here as well.
            EXPECT_EQ(wrapper->wrapped, line);
            EXPECT_TRUE(wrapper->guarded);
        }
    }
}

// The unguarded form is the program, alone or followed by -- sh -c and one quoted word. In the
// third row each '\'' closes the quotes, adds an apostrophe and opens them again, so 'ccline
// '\''x'\''' reads as ccline 'x'.
TEST(ParseOwnCommand, ReadsTheUnguardedFormOfEarlierInstalls) {
    const struct {
        std::string command;
        std::string program;
        // Unset where the program stands alone. The last row has sh -c '' and expects a set but
        // empty line.
        std::optional<std::string> wrapped;
    } cases[] = {
        {"/usr/bin/tidepool-statusline", "/usr/bin/tidepool-statusline", std::nullopt},
        {"tidepool-statusline", "tidepool-statusline", std::nullopt},
        {R"('/home/me/my tools/tidepool-statusline' -- sh -c 'ccline '\''x'\''')",
         "/home/me/my tools/tidepool-statusline", "ccline 'x'"},
        {"/usr/bin/tidepool-statusline -- sh -c ''", "/usr/bin/tidepool-statusline", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto own = parseOwnCommand(c.command);
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ(own->program, c.program);
        EXPECT_EQ(own->wrapped, c.wrapped);
        // This flag is what tells the two accepted forms apart; installInto has to know it to
        // replace an old entry with a guarded one.
        EXPECT_FALSE(own->guarded);
    }
}
// A command counts as ours when it has exactly the form that ownCommand writes, or the unguarded
// one. Being equivalent to a shell is not enough: needless quotes, a second space or double quotes
// make it foreign. The last component of the path must be the whole program name, and in a guarded
// command the tested and executed paths must agree, as must the user's line on both sides of ||.
TEST(ParseOwnCommand, AnythingElseIsSomeoneElses) {
    const std::string others[] = {
        "",
        "ccstatus",
        "/usr/bin/tidepool-statusline-old",
        "/usr/bin/not-tidepool-statusline",
        "/usr/bin/tidepool-statusline --help",
        "/usr/bin/tidepool-statusline -- cat",
        "/usr/bin/tidepool-statusline -- sh -c cat",
        "/usr/bin/tidepool-statusline -- sh -c 'cat' extra",
        "/usr/bin/tidepool-statusline  -- sh -c 'cat'",
        "/usr/bin/tidepool-statusline -- sh -c 'unclosed",
        // Quoted where no quotes are needed: not the form this program writes.
        "'/usr/bin/tidepool-statusline'",
        "/usr/bin/tidepool-statusline -- sh -c \"cat\"",
        "/usr/bin/tidepool-statusline -- sh -c 'a'\"'\"'b'",
        "echo x; /usr/bin/tidepool-statusline",
        "/usr/bin/tidepool-statusline; echo x",
        "/usr/bin/tidepool-statusline/",
        // Guards other than the one this program writes: another test or fallback, none, or
        // something after it.
        "[ -x /usr/bin/tidepool-statusline ]",
        "[ -x /usr/bin/tidepool-statusline ] && exec /usr/bin/tidepool-statusline",
        "[ -x /usr/bin/other ] && exec /usr/bin/tidepool-statusline || true",
        "[ -x /usr/bin/tidepool-statusline ] && exec /usr/bin/tidepool-statusline || false",
        "[ -x /usr/bin/tidepool-statusline ] && exec /usr/bin/tidepool-statusline || true; rm x",
        "[ -x /usr/bin/tidepool-statusline ] && exec /usr/bin/tidepool-statusline -- sh -c 'a' "
        "|| exec sh -c 'b'",
        "[ -x /usr/bin/tidepool-statusline ] && exec /usr/bin/tidepool-statusline -- sh -c 'a' "
        "|| true",
        "[ -x /usr/bin/tidepool-statusline ] && exec /usr/bin/tidepool-statusline -- sh -c 'a'",
        "[ -x /usr/bin/tidepool-statusline ] && exec /usr/bin/tidepool-statusline -- sh -c 'a' "
        "|| exec sh -c 'a' x",
        "[ -x /usr/bin/tidepool-statusline ] && /usr/bin/tidepool-statusline || true",
        "[ -x /usr/bin/not-tidepool ] && exec /usr/bin/not-tidepool || true",
    };
    for (const std::string& command : others) {
        SCOPED_TRACE(command);
        // A wrong match here would let an uninstall delete or rewrite a command that belongs to
        // the user.
        EXPECT_FALSE(parseOwnCommand(command).has_value());
    }
}

// Settings texts in the shapes users have, each with neighbours that must keep their bytes.
const std::string settingsFiles[] = {
    "{\n  \"model\": \"opus\",\n  \"env\": {\"A\": \"1\", \"B\": [1, 2.50, {\"c\": null}]},\n"
    "  \"permissions\": {\"allow\": [\"Bash(ls:*)\"]}\n}\n",
    "{\"model\":\"opus\",\"theme\":\"\\u0064ark \\ud83d\\ude00 \\\"q\\\"\"}",
    "\xEF\xBB\xBF{\n\t\"model\" :\t\"opus\" ,\n\t\"n\" : 1e400\n}",
    "  {  \"only\" :  true  }  \n\n",
    "{}",
    "{ }\n",
    "{\n}\n",
    "{\"statusLine\": {\"padding\": 2, \"type\": \"command\", \"command\": \"ccline --x 'y z'\"},"
    " \"after\": 1}",
    "{\"before\": 0,\n  \"statusLine\" : { \"type\" : \"command\" , \"command\" : "
    "\"~/bin/line.sh | head -1\" } ,\n  \"after\": [\"\\u00e9\", \"\u00e9\"]\n}\n",
    "{\r\n  \"model\": \"opus\",\r\n  \"hooks\": {}\r\n}\r\n",
};

// Meant for texts that installInto has already edited. A valid text without our entry gives false
// too, since installing into it would add or wrap something.
bool isValid(const std::string& text) {
    // A second install finds the first one's entry: proof that the text still parses.
    return installInto(text, program).outcome == SettingsOutcome::alreadyOurs;
}

TEST(InstallInto, AddsOrWrapsAndUninstallGivesBackTheSameBytes) {
    for (const std::string& original : settingsFiles) {
        SCOPED_TRACE(original);
        const SettingsEdit installed = installInto(original, program);
        // Which of the two it is depends on the sample: those with a statusLine of their own are
        // wrapped, the others get a new entry.
        ASSERT_TRUE(installed.outcome == SettingsOutcome::added ||
                    installed.outcome == SettingsOutcome::wrapped)
            << installed.problem;
        EXPECT_TRUE(isValid(installed.text)) << installed.text;
        const SettingsEdit again = installInto(installed.text, program);
        EXPECT_EQ(again.outcome, SettingsOutcome::alreadyOurs);
        // Installing twice must not wrap our own command in itself, which one uninstall could not
        // undo.
        EXPECT_EQ(again.text, installed.text);
        const SettingsEdit removed = uninstallFrom(installed.text);
        // The outcomes come in pairs: an entry that install added is removed whole, while one that
        // it wrapped stays and gets the user's command back.
        EXPECT_EQ(removed.outcome, installed.outcome == SettingsOutcome::added
                                       ? SettingsOutcome::removed
                                       : SettingsOutcome::restored);
        EXPECT_EQ(removed.text, original);
        // A further uninstall finds either no status line or the user's own, and has to leave both
        // untouched.
        EXPECT_EQ(uninstallFrom(removed.text).text, original);
    }
}

// Line breaks and indentation are taken from the text around the new entry. A member indented by
// two spaces gives the entry two and its members four; one tab gives one and two. If the closing
// brace shares the last member's line, as in the last case, the entry goes on that line too,
// although the file has line breaks elsewhere.
TEST(InstallInto, TheAddedEntryFollowsTheFilesLayout) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"{\n  \"model\": \"opus\"\n}\n",
         "{\n  \"model\": \"opus\",\n  \"statusLine\": {\n    \"type\": \"command\",\n"
         "    \"command\": " +
             addedCommand + "\n  }\n}\n"},
        {"{\"model\": \"opus\"}",
         "{\"model\": \"opus\", \"statusLine\": {\"type\": \"command\", \"command\": " +
             addedCommand + "}}"},
        {"{}", "{\"statusLine\": {\"type\": \"command\", \"command\": " + addedCommand + "}}"},
        // A file with CRLF line ends gets CRLF lines, also where its last line has none.
        {"{\r\n\t\"model\": \"opus\"\r\n}",
         "{\r\n\t\"model\": \"opus\",\r\n\t\"statusLine\": {\r\n\t\t\"type\": \"command\",\r\n"
         "\t\t\"command\": " +
             addedCommand + "\r\n\t}\r\n}"},
        {"{\"a\": 1,\r\n \"model\": \"opus\"}",
         "{\"a\": 1,\r\n \"model\": \"opus\", \"statusLine\": {\"type\": \"command\", "
         "\"command\": " +
             addedCommand + "}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(installInto(c.before, program).text, c.after);
    }
}

// Two layers of quoting meet here. The JSON string decodes to echo "it's" | cat. For the shell the
// apostrophe becomes '\'', and for JSON each double quote and backslash then gets a backslash,
// which leaves \"it'\\''s\" in the file.
TEST(InstallInto, SomeoneElsesCommandIsWrappedWithItsNeighboursKept) {
    const std::string before = "{\"statusLine\": {\"type\": \"command\", \"padding\": 0, "
                               "\"command\": \"echo \\\"it's\\\" | cat\"}, \"z\": 1}";
    const SettingsEdit edit = installInto(before, program);
    ASSERT_EQ(edit.outcome, SettingsOutcome::wrapped);
    // The command is reported in decoded form, without the JSON escapes.
    EXPECT_EQ(edit.foundCommand, "echo \"it's\" | cat");
    // The user's line stands in the result twice, once as the argument of the program and once as
    // the fallback after ||, and both copies must be quoted alike. The padding and z members keep
    // their place and spacing.
    EXPECT_EQ(edit.text,
              R"({"statusLine": {"type": "command", "padding": 0, "command": )"
              R"("[ -x /opt/tidepool/bin/tidepool-statusline ] && exec )"
              R"(/opt/tidepool/bin/tidepool-statusline -- sh -c 'echo \"it'\\''s\" | cat' )"
              R"(|| exec sh -c 'echo \"it'\\''s\" | cat'"}, "z": 1})");
}

// The path given to installInto does not replace the one in the file. That holds for unguarded
// commands too: they stay unguarded when they name another path, unlike those at the same path in
// the next test.
TEST(InstallInto, OursAtAnotherPathIsLeftAsItIs) {
    for (const std::string command :
         {"tidepool-statusline", "/usr/bin/tidepool-statusline",
          "/usr/bin/tidepool-statusline -- sh -c 'ccline'",
          "[ -x /usr/bin/tidepool-statusline ] && exec /usr/bin/tidepool-statusline || true"}) {
        SCOPED_TRACE(command);
        // The command goes into the JSON text without escaping, so the samples must stay free of
        // double quotes and backslashes.
        const std::string before =
            "{\"statusLine\": {\"type\": \"command\", \"command\": \"" + command + "\"}}";
        const SettingsEdit edit = installInto(before, program);
        EXPECT_EQ(edit.outcome, SettingsOutcome::alreadyOurs);
        EXPECT_EQ(edit.text, before);
    }
}

TEST(InstallInto, AnEarlierUnguardedInstallGetsTheGuardAndUninstallStillRestoresTheUsersLine) {
    const std::string line = "ccline --theme 'dark'";
    const struct {
        // The command as it stands inside the JSON string. Four backslashes in the source are two
        // in the file and one after decoding, so the shell gets the usual '\'' for an apostrophe.
        std::string earlier;
        // The user's line after both layers of quoting are undone. Unset means that the earlier
        // install had nothing to wrap.
        std::optional<std::string> wrapped;
        // What uninstall must lead to: no statusLine where install had added one, and the user's
        // own command where it had wrapped one.
        std::string original;
    } cases[] = {
        {program, std::nullopt, "{\"model\": \"opus\"}"},
        {std::string(program) + " -- sh -c 'ccline --theme '\\\\''dark'\\\\'''", line,
         "{\"model\": \"opus\", \"statusLine\": {\"type\": \"command\", \"command\": "
         "\"ccline --theme 'dark'\"}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earlier);
        const std::string earlier = "{\"model\": \"opus\", \"statusLine\": {\"type\": \"command\", "
                                    "\"command\": \"" +
                                    c.earlier + "\"}}";
        const SettingsEdit edit = installInto(earlier, program);
        EXPECT_EQ(edit.outcome, SettingsOutcome::guarded);
        // The expected command is built from the same path and line through ownCommand, so this
        // checks that the old wrapper was opened and its line quoted afresh, not wrapped a second
        // time.
        EXPECT_EQ(edit.text, "{\"model\": \"opus\", \"statusLine\": {\"type\": \"command\", "
                             "\"command\": " +
                                 jsonQuoted(ownCommand(program, c.wrapped)) + "}}");
        // The upgrade happens once; with the guard in place a further install has nothing to do.
        EXPECT_EQ(installInto(edit.text, program).outcome, SettingsOutcome::alreadyOurs);
        // Both the earlier text and the guarded one come out as the user had it.
        for (const std::string& text : {earlier, edit.text}) {
            EXPECT_EQ(uninstallFrom(text).text, c.original);
        }
    }
}

// Malformed texts and repeated keys stop both edits with the same problem text. Comments and
// trailing commas count as malformed here. A repeated key is refused because JSON does not settle
// which of the two a reader takes, so an edit to one might have no effect. A single statusLine of
// the wrong kind is different: install refuses it, while uninstall reports that it is not ours.
TEST(SettingsEdits, RefuseTextsThatAreNotOneObjectWithOneStatusLine) {
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {"", "not valid JSON"},
        {"  \n", "not valid JSON"},
        {"{\"model\": \"opus\",}", "not valid JSON"},
        {"{\"model\": \"opus\"} // mine", "not valid JSON"},
        {"{/* mine */ \"model\": \"opus\"}", "not valid JSON"},
        {"{\"model\": \"\xC3\x28\"}", "not valid JSON"},
        {"{} {}", "not valid JSON"},
        {"[{\"statusLine\": {}}]", "the top level is not a JSON object"},
        {"\"settings\"", "the top level is not a JSON object"},
        {"null", "the top level is not a JSON object"},
        {"{\"statusLine\": {\"command\": \"a\"}, \"statusLine\": {\"command\": \"b\"}}",
         "\"statusLine\" appears more than once"},
        {"{\"statusLine\": {\"command\": \"a\", \"command\": \"b\"}}",
         "\"command\" appears more than once in \"statusLine\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (const SettingsEdit& edit : {installInto(c.text, program), uninstallFrom(c.text)}) {
            EXPECT_EQ(edit.outcome, SettingsOutcome::refused);
            EXPECT_EQ(edit.problem, c.problem);
        }
    }
    // A statusLine that is not a command is refused, whatever else it holds, and is not ours to
    // take out even when it names this program.
    const struct {
        std::string text;
        // The message repeats the value of type as it stands in the JSON, so a string keeps its
        // quotes and the number 1 has none. The comparison is case-sensitive, which makes
        // "Command" a wrong type.
        const char* problem;
    } notCommands[] = {
        {R"({"statusLine": {"type": "static", "command": "ccline"}})",
         R"("statusLine" has "type": "static", and only "command" runs a program)"},
        {R"({"statusLine": {"command": "/usr/bin/tidepool-statusline", "type": 1}})",
         R"("statusLine" has "type": 1, and only "command" runs a program)"},
        {R"({"statusLine": {"type": "Command", "text": "5h"}})",
         R"("statusLine" has "type": "Command", and only "command" runs a program)"},
        {R"({"statusLine": {"command": "/usr/bin/tidepool-statusline"}})",
         R"("statusLine" has no "type", and only "command" runs a program)"},
    };
    for (const auto& c : notCommands) {
        SCOPED_TRACE(c.text);
        const SettingsEdit install = installInto(c.text, program);
        EXPECT_EQ(install.outcome, SettingsOutcome::refused);
        EXPECT_EQ(install.problem, c.problem);
        const SettingsEdit uninstall = uninstallFrom(c.text);
        // Two of these rows name our program in command, yet without "type": "command" they do not
        // count as our entry.
        EXPECT_EQ(uninstall.outcome, SettingsOutcome::notOurs);
        EXPECT_EQ(uninstall.text, c.text);
    }
    // A repeated type is refused by uninstall as well, where a single wrong type would have given
    // notOurs. The check for repeats therefore has to come before the type is judged.
    const std::string twice =
        R"({"statusLine": {"type": "command", "command": "a", "type": "static"}})";
    for (const SettingsEdit& edit : {installInto(twice, program), uninstallFrom(twice)}) {
        EXPECT_EQ(edit.outcome, SettingsOutcome::refused);
        EXPECT_EQ(edit.problem, "\"type\" appears more than once in \"statusLine\"");
    }
    // A statusLine that holds no command cannot be wrapped, and is not ours to take out.
    for (const std::string text :
         {"{\"statusLine\": \"tidepool-statusline\"}", "{\"statusLine\": {\"type\": \"command\"}}",
          "{\"statusLine\": {\"command\": 42}}"}) {
        SCOPED_TRACE(text);
        const SettingsEdit install = installInto(text, program);
        EXPECT_EQ(install.outcome, SettingsOutcome::refused);
        // The last text lacks a type as well, but the unusable command is what gets reported. A
        // type that is present and wrong takes precedence over a missing command, as the "Command"
        // row above shows.
        EXPECT_EQ(install.problem, "\"statusLine\" is not an object with a \"command\" string");
        const SettingsEdit uninstall = uninstallFrom(text);
        EXPECT_EQ(uninstall.outcome, SettingsOutcome::notOurs);
        EXPECT_EQ(uninstall.text, text);
    }
}

// Uninstall is given no path: it knows our entry by the form of its command, so one at /usr/bin is
// found just as well as one at the path used for installing.
TEST(UninstallFrom, TakesOutOnlyOursWhereverItStands) {
    // The unguarded form, so the rows built from it also show that an earlier install can be taken
    // out.
    const std::string ours =
        "\"statusLine\": {\"type\": \"command\", \"command\": \"/usr/bin/tidepool-statusline\"}";
    // A removed member takes one comma with it: the one after it when it stands first, otherwise
    // one that leaves its neighbours properly separated. As the sole member it leaves the spaces
    // on both sides, hence the two in "{  }". A statusLine inside another object is not looked at,
    // and the brace inside the string "}" must not be taken for the end of the object.
    const struct {
        std::string before;
        // Says how much was taken out: removed for the whole member, restored when the user's
        // command came back, removedKeepingOthers when members besides type and command stay in
        // the object.
        SettingsOutcome outcome;
        std::string after;
    } cases[] = {
        {"{" + ours + ", \"a\": 1, \"b\": 2}", SettingsOutcome::removed, "{\"a\": 1, \"b\": 2}"},
        {"{\"a\": 1, " + ours + ", \"b\": 2}", SettingsOutcome::removed, "{\"a\": 1, \"b\": 2}"},
        {"{\"a\": 1,\n  " + ours + "\n}", SettingsOutcome::removed, "{\"a\": 1\n}"},
        {"{ " + ours + " }", SettingsOutcome::removed, "{  }"},
        {"{\"statusLine\": {\"type\": \"command\", \"command\": \"/usr/bin/tidepool-statusline -- "
         "sh -c 'ccline '\\\\''x'\\\\'''\"}}",
         SettingsOutcome::restored,
         "{\"statusLine\": {\"type\": \"command\", \"command\": \"ccline 'x'\"}}"},
        {"{\"statusLine\": {\"type\": \"command\", \"command\": \"[ -x "
         "/usr/bin/tidepool-statusline ] "
         "&& exec /usr/bin/tidepool-statusline -- sh -c 'ccline' || exec sh -c 'ccline'\"}}",
         SettingsOutcome::restored,
         "{\"statusLine\": {\"type\": \"command\", \"command\": \"ccline\"}}"},
        {"{\"statusLine\": {\"type\": \"command\", \"command\": \"ccline\"}}",
         SettingsOutcome::notOurs,
         "{\"statusLine\": {\"type\": \"command\", \"command\": \"ccline\"}}"},
        {"{\"a\": {\"statusLine\": 1}}", SettingsOutcome::noStatusLine,
         "{\"a\": {\"statusLine\": 1}}"},
        // Members the user added to ours stay; only type and command go.
        {"{\"statusLine\": {\"type\": \"command\", \"command\": \"/usr/bin/tidepool-statusline\", "
         "\"padding\": 0}}",
         SettingsOutcome::removedKeepingOthers, "{\"statusLine\": {\"padding\": 0}}"},
        {"{\"a\": 1, \"statusLine\": {\"padding\": 2, \"type\": \"command\", \"x\": [\"}\"], "
         "\"command\": \"/usr/bin/tidepool-statusline\"}}",
         SettingsOutcome::removedKeepingOthers,
         "{\"a\": 1, \"statusLine\": {\"padding\": 2, \"x\": [\"}\"]}}"},
        {"{\r\n  \"statusLine\": {\r\n    \"type\": \"command\",\r\n    \"command\": "
         "\"/usr/bin/tidepool-statusline\",\r\n    \"padding\": 0\r\n  },\r\n  \"b\": 2\r\n}\r\n",
         SettingsOutcome::removedKeepingOthers,
         "{\r\n  \"statusLine\": {\r\n    \"padding\": 0\r\n  },\r\n  \"b\": 2\r\n}\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const SettingsEdit edit = uninstallFrom(c.before);
        EXPECT_EQ(edit.outcome, c.outcome);
        // Compared for notOurs and noStatusLine too, where the text must come back unchanged.
        EXPECT_EQ(edit.text, c.after);
    }
}

} // namespace
} // namespace tidepool
