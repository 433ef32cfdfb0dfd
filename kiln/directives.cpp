// The option directive parser: the text after "OPT_" of a source line becomes
// a name and a value, a few names change the build state, and every name but
// LIBRARY becomes the batch settings line "set o" + Name + "=" + value.
#include <utility>

#include "steps.h"
#include "text.h"

namespace {

// The code of the character at 1-based position `position`.
unsigned codeAt(const std::string& text, int position)
{
    return static_cast<unsigned char>(text[static_cast<std::size_t>(position - 1)]);
}

// The characters from position `from` to position `to`, both included.
std::string piece(const std::string& text, int from, int to)
{
    const int first = from < 1 ? 1 : from;
    if (to < from || static_cast<std::size_t>(first - 1) >= text.size()) return std::string();
    return text.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(to - from + 1));
}

// SUSY: the program kind, console or windows.
void takeProgramKind(BuildState& state, const std::string& value)
{
    state.isConsole = upperAnsi(value) == "CONSOLE";
    state.isGui = upperAnsi(value) == "WINDOWS";
}

// OUT: the output folder as a settings line of its own, then the value as the
// linker's /OUT: option, with the target's extension when it has no dot.
void takeOutputFile(BuildState& state, Host& host, std::string& value)
{
    int prefixLength = upperAnsi(firstChars(value, 5)) == "/OUT:" ? 5 : 0;
    int first = findText(value, "\\");
    int last = findLast(value, "\\");
    if (first > 0 && last > first) {
        std::string folder = piece(value, first, last);
        if (first > prefixLength + 2 && codeAt(value, first - 1) == ':') folder = piece(value, first - 2, first - 1) + folder;
        appendSetting(state, host, "set oOutpath=" + folder);
    }
    if (prefixLength == 0) value = "/OUT:" + value;
    if (findText(value, ".") == 0) value += state.targetExt;
}

// TGT: the target kind, as the extension of the target file.
void takeTargetKind(BuildState& state, std::string& value)
{
    if (!startsWith(value, ".")) value = "." + value;
    value = lowerAnsi(value);
    state.targetExt = value;
    state.isLib = findText(value, "lib") > 0;
    state.isDll = findText(value, "dll") > 0;
    state.tgtGiven = true;
}

// RUN: the program to run after the build.
void takeProgramToRun(std::string& value)
{
    if (findText(lowerAnsi(value), ".exe") == 0) value += ".exe";
}

}  // namespace

void parseOptionDirective(BuildState& state, Host& host, std::string directive)
{
    // a ";" starts a comment, and with it any further directive of the line
    int comment = findText(directive, ";");
    if (comment > 0) directive = trimBlanks(firstChars(directive, comment - 1));
    const int length = static_cast<int>(directive.size());

    // the name starts at the first character from "A" on, and runs over
    // characters from "0" on, except "="
    int start = 1;
    while (start < length && codeAt(directive, start) < 0x41) ++start;
    if (start >= length) return;
    int end = start + 1;
    while (end <= length && codeAt(directive, end) >= 0x30 && codeAt(directive, end) != '=') ++end;
    std::string name = piece(directive, start, end - 1);

    // the character that ends the name is passed over; the value starts after
    // the separators, but never beyond the last character
    int valueStart = end + 1;
    while (valueStart < length && (codeAt(directive, valueStart) < 0x22 || codeAt(directive, valueStart) == '=')) {
        ++valueStart;
    }
    int valueEnd = length;
    while (valueEnd > valueStart && codeAt(directive, valueEnd) < 0x21) --valueEnd;
    if (valueEnd < valueStart) return;
    std::string value = piece(directive, valueStart, valueEnd);

    const std::string keyword = upperAnsi(name);
    if (keyword == "SUSY") {
        takeProgramKind(state, value);
    } else if (keyword == "OUT") {
        takeOutputFile(state, host, value);
    } else if (keyword == "TGT") {
        takeTargetKind(state, value);
    } else if (keyword == "RUN") {
        takeProgramToRun(value);
    } else if (name == "LIBRARY") {
        state.libraryName = value;
        return;
    }

    std::string line = "set o";
    line.reserve(line.size() + name.size() + 1 + value.size());
    line += upperAnsi(firstChars(name, 1));
    line += lowerAnsi(fromPosition(name, 2));
    line += '=';
    line += value;
    appendSetting(state, host, std::move(line));
}
