// Settings edits as splices: the text is validated, measured, and cut only where ours goes.
#include "statusline/status_line_settings.h"

#include "system/json_document.h"
#include "system/json_spans.h"
#include "system/json_writer.h"
#include "system/shell_word.h"

#include <algorithm>
#include <new>
#include <simdjson.h>
#include <vector>

namespace tidepool {

namespace {

constexpr std::string_view PROGRAM_NAME = "tidepool-statusline";
constexpr std::string_view WRAPPER_MIDDLE = " -- sh -c ";
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// The guard around the program: it runs while it is there, and otherwise the wrapped command
// alone, or nothing.
constexpr std::string_view GUARD_TEST = "[ -x ";
constexpr std::string_view GUARD_THEN = " ] && exec ";
constexpr std::string_view GUARD_ELSE = " || exec sh -c ";
constexpr std::string_view GUARD_NOTHING = " || true";

// The command line that earlier versions wrote, without the guard.
std::string unguardedCommand(std::string_view program, std::optional<std::string_view> wrapped) {
    std::string command = shellWord(program);
    if (wrapped) {
        command += std::string(WRAPPER_MIDDLE) + shellQuoted(*wrapped);
    }
    return command;
}

// A word from `at` up to the next space outside quotes, with its quotes taken off: plain
// characters, or quoted pieces joined by \'. Absent when a quote is not closed.
std::optional<std::string> readWord(std::string_view text, size_t& at) {
    std::string value;
    while (at < text.size() && text[at] != ' ') {
        if (text[at] == '\'') {
            const size_t close = text.find('\'', at + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            value += text.substr(at + 1, close - at - 1);
            at = close + 1;
        } else if (text.substr(at, 2) == "\\'") {
            value += '\'';
            at += 2;
        } else {
            value += text[at++];
        }
    }
    return value;
}

// The value of a JSON string literal that is known to be valid.
std::string unquoted(std::string_view literal) {
    const simdjson::padded_string padded(literal);
    simdjson::dom::parser parser;
    std::string_view value;
    if (parser.parse(padded).get_string().get(value)) {
        return {};
    }
    return std::string(value);
}

std::string keyOf(std::string_view text, const JsonMember& member) {
    return unquoted(text.substr(member.keyBegin, member.keyEnd - member.keyBegin));
}

// Whether the member of a statusLine is one that install writes.
bool isOwnKey(std::string_view text, const JsonMember& member) {
    const std::string key = keyOf(text, member);
    return key == "type" || key == "command";
}

// Where the members named `name` are; several when the key repeats.
std::vector<JsonMember> membersNamed(std::string_view text, const std::vector<JsonMember>& members,
                                     std::string_view name) {
    std::vector<JsonMember> named;
    for (const JsonMember& member : members) {
        if (keyOf(text, member) == name) {
            named.push_back(member);
        }
    }
    return named;
}

SettingsEdit refused(std::string problem) {
    SettingsEdit edit;
    edit.problem = std::move(problem);
    return edit;
}

SettingsEdit unchanged(SettingsOutcome outcome, std::string_view text, std::string found) {
    SettingsEdit edit;
    edit.outcome = outcome;
    edit.text = std::string(text);
    edit.foundCommand = std::move(found);
    return edit;
}

SettingsEdit changed(SettingsOutcome outcome, std::string text, std::string found) {
    SettingsEdit edit;
    edit.outcome = outcome;
    edit.text = std::move(text);
    edit.foundCommand = std::move(found);
    return edit;
}

std::string spliced(std::string_view text, size_t begin, size_t end, std::string_view with) {
    return std::string(text.substr(0, begin)) + std::string(with) + std::string(text.substr(end));
}

// The text without members[index], which goes with the separator before it, or after it when
// it comes first: the exact inverse of adding it.
std::string withoutMember(std::string_view text, const std::vector<JsonMember>& members,
                          size_t index) {
    size_t begin = members[index].keyBegin;
    size_t end = members[index].valueEnd;
    if (index > 0) {
        begin = members[index - 1].valueEnd;
    } else if (members.size() > 1) {
        end = members[1].keyBegin;
    }
    return spliced(text, begin, end, "");
}

// The parts of a settings text that both directions need.
struct Parsed {
    std::string problem;
    // Where the JSON starts (after a byte-order mark) and where its top-level object opens.
    size_t open = 0;
    std::vector<JsonMember> members;
    std::optional<JsonMember> statusLine;
    // The members of statusLine when it is an object.
    std::vector<JsonMember> lineMembers;
    // The statusLine's `command` member and its value, when it is a string.
    std::optional<JsonMember> command;
    std::string commandText;
    // The statusLine's `type` as written, when it has one; whether it is the string "command".
    std::optional<std::string> typeJson;
    bool isCommandType = false;
};

Parsed parse(std::string_view settings) {
    Parsed parsed;
    // A byte-order mark is kept as it is, and the JSON read after it.
    const size_t start = settings.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
    const std::string_view json = settings.substr(start);
    const simdjson::padded_string padded(json);
    simdjson::dom::parser validator;
    if (!isValidUtf8(padded.data(), padded.size()) ||
        !isValidJson(validator, padded.data(), padded.size())) {
        parsed.problem = "not valid JSON";
        return parsed;
    }
    const JsonSpans spans(settings);
    parsed.open = spans.skipBlanks(start);
    if (settings[parsed.open] != '{') {
        parsed.problem = "the top level is not a JSON object";
        return parsed;
    }
    parsed.members = spans.members(parsed.open);
    const auto statusLines = membersNamed(settings, parsed.members, "statusLine");
    if (statusLines.size() > 1) {
        parsed.problem = "\"statusLine\" appears more than once";
        return parsed;
    }
    if (statusLines.empty()) {
        return parsed;
    }
    parsed.statusLine = statusLines.front();
    if (settings[parsed.statusLine->valueBegin] != '{') {
        return parsed;
    }
    parsed.lineMembers = spans.members(parsed.statusLine->valueBegin);
    const auto commands = membersNamed(settings, parsed.lineMembers, "command");
    const auto types = membersNamed(settings, parsed.lineMembers, "type");
    if (commands.size() > 1) {
        parsed.problem = "\"command\" appears more than once in \"statusLine\"";
        return parsed;
    }
    if (types.size() > 1) {
        parsed.problem = "\"type\" appears more than once in \"statusLine\"";
        return parsed;
    }
    if (types.size() == 1) {
        const JsonMember& type = types.front();
        parsed.typeJson =
            std::string(settings.substr(type.valueBegin, type.valueEnd - type.valueBegin));
        parsed.isCommandType =
            settings[type.valueBegin] == '"' && unquoted(*parsed.typeJson) == "command";
    }
    if (commands.size() == 1 && settings[commands.front().valueBegin] == '"') {
        parsed.command = commands.front();
        parsed.commandText = unquoted(settings.substr(
            parsed.command->valueBegin, parsed.command->valueEnd - parsed.command->valueBegin));
    }
    return parsed;
}

// The new statusLine member, laid out like the object it goes into.
std::string addedMember(std::string_view settings, const Parsed& parsed, std::string_view program) {
    const std::string command = jsonQuoted(ownCommand(program, std::nullopt));
    const size_t firstKey = parsed.members.front().keyBegin;
    const std::string_view before = settings.substr(parsed.open + 1, firstKey - parsed.open - 1);
    const size_t lineStart = before.rfind('\n');
    if (lineStart == std::string_view::npos) {
        return R"(, "statusLine": {"type": "command", "command": )" + command + "}";
    }
    const std::string indent(before.substr(lineStart + 1));
    // Lines go in with the line end that the file uses.
    const std::string end = lineStart > 0 && before[lineStart - 1] == '\r' ? "\r\n" : "\n";
    return "," + end + indent + "\"statusLine\": {" + end + indent + indent +
           "\"type\": \"command\"," + end + indent + indent + "\"command\": " + command + end +
           indent + "}";
}

} // namespace

std::string ownCommand(std::string_view program, std::optional<std::string_view> wrapped) {
    std::string command = std::string(GUARD_TEST) + shellWord(program) + std::string(GUARD_THEN) +
                          unguardedCommand(program, wrapped);
    if (wrapped) {
        command += std::string(GUARD_ELSE) + shellQuoted(*wrapped);
    } else {
        command += GUARD_NOTHING;
    }
    return command;
}

std::optional<OwnCommand> parseOwnCommand(std::string_view command) {
    // Read loosely, then accepted only when writing what was read gives the same bytes.
    const bool guarded = command.starts_with(GUARD_TEST);
    size_t at = 0;
    if (guarded) {
        at = GUARD_TEST.size();
        if (!readWord(command, at) || !command.substr(at).starts_with(GUARD_THEN)) {
            return std::nullopt;
        }
        at += GUARD_THEN.size();
    }
    const auto program = readWord(command, at);
    if (!program) {
        return std::nullopt;
    }
    OwnCommand own{*program, std::nullopt, guarded};
    if (command.substr(at).starts_with(WRAPPER_MIDDLE)) {
        at += WRAPPER_MIDDLE.size();
        own.wrapped = readWord(command, at);
        if (!own.wrapped) {
            return std::nullopt;
        }
    }
    // Without a slash, rfind gives npos and npos + 1 is 0: the whole word is the name.
    const size_t slash = own.program.rfind('/');
    const std::string_view name = std::string_view(own.program).substr(slash + 1);
    const std::string written =
        guarded ? ownCommand(own.program, own.wrapped) : unguardedCommand(own.program, own.wrapped);
    if (name != PROGRAM_NAME || written != command) {
        return std::nullopt;
    }
    return own;
}

SettingsEdit installInto(std::string_view settings, std::string_view program) {
    try {
        const Parsed parsed = parse(settings);
        if (!parsed.problem.empty()) {
            return refused(parsed.problem);
        }
        if (!parsed.statusLine) {
            if (parsed.members.empty()) {
                const std::string member = R"("statusLine": {"type": "command", "command": )" +
                                           jsonQuoted(ownCommand(program, std::nullopt)) + "}";
                return changed(SettingsOutcome::added,
                               spliced(settings, parsed.open + 1, parsed.open + 1, member), {});
            }
            const size_t end = parsed.members.back().valueEnd;
            return changed(SettingsOutcome::added,
                           spliced(settings, end, end, addedMember(settings, parsed, program)), {});
        }
        if (parsed.typeJson && !parsed.isCommandType) {
            return refused("\"statusLine\" has \"type\": " + *parsed.typeJson +
                           ", and only \"command\" runs a program");
        }
        if (!parsed.command) {
            return refused("\"statusLine\" is not an object with a \"command\" string");
        }
        if (!parsed.typeJson) {
            return refused("\"statusLine\" has no \"type\", and only \"command\" runs a program");
        }
        if (const auto own = parseOwnCommand(parsed.commandText)) {
            if (own->guarded || own->program != program) {
                return unchanged(SettingsOutcome::alreadyOurs, settings, parsed.commandText);
            }
            const std::string guardedCommand = jsonQuoted(ownCommand(program, own->wrapped));
            return changed(SettingsOutcome::guarded,
                           spliced(settings, parsed.command->valueBegin, parsed.command->valueEnd,
                                   guardedCommand),
                           parsed.commandText);
        }
        const std::string wrapper = jsonQuoted(ownCommand(program, parsed.commandText));
        return changed(
            SettingsOutcome::wrapped,
            spliced(settings, parsed.command->valueBegin, parsed.command->valueEnd, wrapper),
            parsed.commandText);
    } catch (const std::bad_alloc&) {
        return refused("too large to edit");
    }
}

SettingsEdit uninstallFrom(std::string_view settings) {
    try {
        const Parsed parsed = parse(settings);
        if (!parsed.problem.empty()) {
            return refused(parsed.problem);
        }
        if (!parsed.statusLine) {
            return unchanged(SettingsOutcome::noStatusLine, settings, {});
        }
        const auto own = parsed.command && parsed.isCommandType
                             ? parseOwnCommand(parsed.commandText)
                             : std::nullopt;
        if (!own) {
            return unchanged(SettingsOutcome::notOurs, settings, parsed.commandText);
        }
        if (own->wrapped) {
            return changed(SettingsOutcome::restored,
                           spliced(settings, parsed.command->valueBegin, parsed.command->valueEnd,
                                   jsonQuoted(*own->wrapped)),
                           parsed.commandText);
        }
        // Members the user added beside ours stay, without ours; with none, the whole entry goes.
        const auto isOurs = [&](const JsonMember& member) { return isOwnKey(settings, member); };
        if (std::all_of(parsed.lineMembers.begin(), parsed.lineMembers.end(), isOurs)) {
            size_t index = 0;
            while (parsed.members[index].keyBegin != parsed.statusLine->keyBegin) {
                ++index;
            }
            return changed(SettingsOutcome::removed, withoutMember(settings, parsed.members, index),
                           parsed.commandText);
        }
        // One member out at a time, each cut measured on the text the one before left.
        std::string text(settings);
        for (;;) {
            const JsonSpans spans(text);
            const auto line = membersNamed(text, spans.members(parsed.open), "statusLine").front();
            const auto members = spans.members(line.valueBegin);
            const auto ours = std::find_if(members.begin(), members.end(),
                                           [&](const JsonMember& m) { return isOwnKey(text, m); });
            if (ours == members.end()) {
                break;
            }
            text = withoutMember(text, members, static_cast<size_t>(ours - members.begin()));
        }
        return changed(SettingsOutcome::removedKeepingOthers, std::move(text), parsed.commandText);
    } catch (const std::bad_alloc&) {
        return refused("too large to edit");
    }
}

} // namespace tidepool
