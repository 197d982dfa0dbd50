// Putting tidepool-statusline into Claude Code's settings text, and taking it out again, by
// splicing into the text so that everything else keeps its bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidepool {

// The commands that are ours, with the program's file name "tidepool-statusline" (wherever it
// lies, or found in PATH) and the program and the wrapped command line written exactly as
// ownCommand writes them. The guarded form keeps the status line working once the program is
// removed:
//   [ -x <program> ] && exec <program> -- sh -c '<wrapped>' || exec sh -c '<wrapped>'
//   [ -x <program> ] && exec <program> || true
// and the unguarded form, which earlier versions wrote, is still read, so that their installs
// can be taken out:
//   <program> -- sh -c '<wrapped>'
//   <program>
struct OwnCommand {
    std::string program;
    std::optional<std::string> wrapped;
    bool guarded = true;
};

// The guarded form.
std::string ownCommand(std::string_view program, std::optional<std::string_view> wrapped);

// Absent for any other command line.
std::optional<OwnCommand> parseOwnCommand(std::string_view command);

enum class SettingsOutcome {
    // Refused: `problem` says why; the text is not to be written.
    refused,
    // No statusLine: one that runs the program was added.
    added,
    // The user's own command now runs behind the program.
    wrapped,
    // Ours already: unchanged.
    alreadyOurs,
    // Ours in the unguarded form, with the same program: now guarded.
    guarded,
    // The user's own command is back as it was.
    restored,
    // The statusLine that was added is gone.
    removed,
    // Its type and command are gone; the members the user added to it stay.
    removedKeepingOthers,
    // Someone else's statusLine: unchanged.
    notOurs,
    // No statusLine to take out: unchanged.
    noStatusLine,
};

struct SettingsEdit {
    SettingsOutcome outcome = SettingsOutcome::refused;
    // The new text (the old one when nothing changed).
    std::string text;
    std::string problem;
    // The statusLine command found in the text, when there was one.
    std::string foundCommand;
};

// The settings text with a statusLine that runs `program` (an absolute path). Added lines take
// the file's line end (CRLF or LF). Refused when the statusLine there is not a command (no
// `type`, or one other than "command"), since wrapping it would change what it is.
SettingsEdit installInto(std::string_view settings, std::string_view program);

// The settings text without ours: the wrapped command restored, or the added statusLine taken
// out (only its `type` and `command` when the user added members of their own to it). A
// statusLine whose `type` is not "command" is not ours.
SettingsEdit uninstallFrom(std::string_view settings);

} // namespace tidepool
