// The output stage: the user's template "Kiln.txt" becomes the batch file
// "Kiln_tmp.bat" in the source's folder, which carries the settings lines as
// environment variables and is started in a new, maximised console window.
// The template text is edited in turn by each marker rule, then written.
#include <limits>

#include "steps.h"
#include "text.h"

namespace {

const char* const headerText = "This file was generated, and will be merciless overwritten when Kiln.exe is launched";
const unsigned delayTimerId = 38512;
const double delayCeilingMs = 99999;
const int launchFailureBelow = 32;

// The text with the characters from position `first` up to, not including,
// position `end` replaced by `with` (positions count from 1).
std::string replaced(const std::string& text, int first, int end, const std::string& with)
{
    return firstChars(text, first - 1) + with + fromPosition(text, end);
}

// A "rem" line, not the first, whose first "template" (any case) stands after
// "rem" and one more character: the rest of that line becomes the header text.
void writeHeaderLine(std::string& text, const std::string& crLf)
{
    int word = findNoCase(text, "template");
    if (word == 0) return;
    int lineBreak = findText(text, crLf, word);
    if (lineBreak == 0) return;
    int control = word - 1;
    while (control > 0 && static_cast<unsigned char>(text[control - 1]) >= 14) --control;
    if (control < 2 || lowerAnsi(text.substr(control, 3)) != "rem") return;
    text = replaced(text, control + 5, lineBreak, headerText);
}

// Tallow's full path as a batch line. A path with a blank or another character
// that the command interpreter splits at is quoted, so that it runs Tallow and
// not a program named after the first part of the path.
std::string tallowCommand(Host& host, const std::string& programFolder)
{
    std::string path = batchPath(host, programFolder + "Tallow.exe", BatchQuoting::insideQuotes);
    if (path.find_first_of(" \t&|<>()^;,=") == std::string::npos) return path;
    return "\"" + path + "\"";
}

// A line that begins with "REM SetConsoleTitle" becomes the full path of Tallow.
void writeConsoleTitleLine(BuildState& state, Host& host, std::string& text)
{
    int marker = findText(text, state.crLf + "REM SetConsoleTitle");
    state.templateSetsTitle = marker > 0;
    if (marker == 0) return;
    int lineStart = marker + 2;
    int lineBreak = findText(text, state.crLf, lineStart);
    if (lineBreak == 0) return;
    text = replaced(text, lineStart, lineBreak, tallowCommand(host, state.programFolder));
}

// The folder and the name go into a line of the user's template, so each is
// escaped for the place it lands in: inside or outside the quotes of that line.
void writeFolderAndName(BuildState& state, Host& host, std::string& text)
{
    int folder = findText(text, "=%1");
    if (folder > 0) {
        std::string written = batchPath(host, state.sourceFolder, batchQuotingAt(text, folder + 1));
        text = replaced(text, folder + 1, folder + 3, written);
    }
    int name = findText(text, "=%2");
    if (name > 0) {
        std::string written = batchBody(state, host, state.sourceBody, batchQuotingAt(text, name + 1));
        text = replaced(text, name + 1, name + 3, written);
    }
}

// The first template line that sets a variable the settings define goes, with
// the line break in front of it.
void removeOverriddenLines(BuildState& state, std::string& text)
{
    for (int i = 0; i < state.batchSettingCount; ++i) {
        const std::string& entry = state.batchSettings.at(i);
        int equals = findText(entry, "=");
        if (equals == 0) continue;  // not a settings line: nothing it could override
        int found = findText(text, state.crLf + firstChars(entry, equals));
        if (found == 0) continue;
        int lineBreak = findText(text, state.crLf, found + 2);
        if (lineBreak > 0) text = replaced(text, found, lineBreak, "");
    }
}

// The text a RUN_ or REPLACE_ entry looks for in the template, or empty when
// the entry is neither.
std::string lineKeyOf(const std::string& name)
{
    if (startsWith(name, "RUN_") && name.size() > 4) return name;
    if (startsWith(name, "REPLACE_") && name.size() > 9) return name.substr(8);
    return std::string();
}

// Every line (not the first, and ended by a line break) that holds the key in
// any case becomes the value. The search goes on after each inserted value,
// so a value that holds its own key is put in once per line, not forever.
void replaceKeyLines(BuildState& state, std::string& text, const std::string& key, const std::string& value)
{
    int from = 1;
    for (;;) {
        int found = findNoCase(text, key, from);
        if (found == 0) return;
        int previousBreak = findLast(firstChars(text, found - 1), state.crLf);
        if (previousBreak == 0) return;  // the key is on the first line
        int lineStart = previousBreak + 2;
        int lineBreak = findText(text, state.crLf, found);
        if (lineBreak == 0) return;
        text = replaced(text, lineStart, lineBreak, value);
        from = lineStart + static_cast<int>(value.size());
    }
}

void replaceRunAndReplaceLines(BuildState& state, std::string& text)
{
    for (int i = 0; i < state.batchSettingCount; ++i) {
        const std::string& entry = state.batchSettings.at(i);
        int equals = findText(entry, "=");
        if (equals == 0) continue;
        std::string name = upperAnsi(firstChars(fromPosition(entry, 6), equals - 6));  // after "set o"
        std::string key = lineKeyOf(name);
        if (!key.empty()) replaceKeyLines(state, text, key, fromPosition(entry, equals + 1));
    }
}

// Waits for the first timer message after the delay, or until the ceiling
// has passed, handling the program's messages meanwhile.
void waitForDelay(BuildState& state, Host& host)
{
    if (state.delayMs == 0) return;
    host.setTimer(delayTimerId, state.delayMs);
    double deadline = clockMs(host) + delayCeilingMs;
    for (;;) {
        unsigned message = host.handleOneMessage();
        if (message == wmTimer || clockMs(host) > deadline) break;
    }
    host.killTimer(delayTimerId);
}

// The edited template with the settings lines after its "REM SRC OPTIONS"
// line; the last oWait entry decides whether the console watch closes the
// build console.
std::string batchText(BuildState& state, const std::string& text)
{
    int marker = findNoCase(text, "REM SRC OPTIONS");
    int lineBreak = marker > 0 ? findText(text, state.crLf, marker) : 0;
    if (lineBreak == 0) return text;

    std::string batch = firstChars(text, lineBreak - 1) + state.crLf;
    const std::string waitPrefix = "set owait=";
    for (int i = 0; i < state.batchSettingCount; ++i) {
        const std::string& entry = state.batchSettings.at(i);
        if (startsWith(lowerAnsi(entry), waitPrefix)) {
            state.closeBuildConsole = entry.size() > waitPrefix.size() && entry[waitPrefix.size()] == '0' &&
                                      state.templateSetsTitle;
        }
        if (!startsWith(entry, "set oRun_")) batch += entry + state.crLf;
    }
    return batch + fromPosition(text, lineBreak + 2);
}

}  // namespace

double clockMs(Host& host)
{
    return static_cast<double>(host.clockMs() & 0x7FFFFFFFu);
}

void launchBatch(BuildState& state, Host& host)
{
    std::string templatePath = state.programFolder + "Kiln.txt";
    if (!host.fileExists(templatePath)) {
        showMessage(state, host, templatePath + "|not found, sorry");
        return;
    }
    std::string text = host.readFile(templatePath, std::numeric_limits<std::size_t>::max());

    writeHeaderLine(text, state.crLf);
    writeConsoleTitleLine(state, host, text);
    writeFolderAndName(state, host, text);
    removeOverriddenLines(state, text);
    replaceRunAndReplaceLines(state, text);

    host.openTimerWindow();
    waitForDelay(state, host);

    std::string batchPath = state.sourceShortFolder + "Kiln_tmp.bat";
    try {
        host.writeFile(batchPath, batchText(state, text));
    } catch (const FileError& error) {
        // The console of an earlier build still runs this batch file and holds
        // it open: say so and what to do, rather than a bare failure number.
        if (!error.inUse) throw;
        std::string shownPath = state.sourceShortFolder.empty() ? batchPath : state.sourceFolder + "Kiln_tmp.bat";
        quit(state, host,
             shownPath + "|cannot be written: it is in use, most likely by the console window of an earlier build " +
                 "that is still open.|Close that console window and build again.");
    }

    BatchStart started = host.startBatch(batchPath, swShowMaximized);
    state.batchProcessId = started.processId;
    if (started.result < launchFailureBelow)
        showMessage(state, host, "Error " + decimal(started.result) + " for launching|" + batchPath);
}
