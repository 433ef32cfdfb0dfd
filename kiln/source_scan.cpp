// The source scan: Kiln's own folder, the names of the source, the first
// settings lines, the reading of the source, and one walk over its lines for
// option directives, entry points and exported procedures.
#include <new>
#include <string_view>
#include <utility>

#include "steps.h"
#include "text.h"

namespace {

const int settingsLimit = FixedList<100>::capacity;
const int exportLimit = FixedList<2001>::capacity - 2;  // names stand from position 2 on

std::string nameAfterLastSlash(const std::string& path)
{
    return fromPosition(path, findLast(path, "\\") + 1);
}

void findProgramFolder(BuildState& state, Host& host)
{
    std::string programPath = host.modulePath();
    state.programFolder = firstChars(programPath, findLast(programPath, "\\"));
}

void settleSourceNames(BuildState& state, Host& host)
{
    state.sourceShortFolder = shortPathOf(state, host, state.sourceFolder);
    if (!findLongName(state, host, state.sourcePath)) quit(state, host, state.sourcePath + "|not found, sorry");
    std::string storedName = nameAfterLastSlash(state.foundLongPath);
    state.sourceBody = firstChars(storedName, static_cast<int>(storedName.size()) - 4);

    state.sourceLines.clear();
    state.batchSettings.clear();
    state.defLines.clear();
    state.batchSettingCount = 0;
    state.sourceShortPath = state.sourceShortFolder + (state.hasShortName ? state.foundShortName : storedName);
    // the names as the batch file can carry them; the extension is the one typed
    const BatchQuoting bare = BatchQuoting::outsideQuotes;
    appendSetting(state, host, "set oPath=" + batchPath(host, state.sourceFolder, bare));
    appendSetting(state, host, "set oBody=" + batchBody(state, host, state.sourceBody, bare));
    appendSetting(state, host, "set oExt=" + state.sourceExt);
    appendSetting(state, host, "set oSrcfile=" + batchPath(host, state.foundLongPath, bare));

    if (findText(state.sourceBody, " ") > 0) state.sourceBody = "\"" + state.sourceBody + "\"";
    state.libraryName = state.sourceBody;
}

void readSource(BuildState& state, Host& host)
{
    const int capacity = FixedList<16301>::capacity;
    std::string bytes = host.readFile(state.sourceShortPath, readLimitFor(capacity));
    LineReading reading = readLines(bytes, capacity);
    state.sourceLineCount = static_cast<int>(reading.lines.size());
    state.sourceLines.storeAll(std::move(reading.lines));  // the reading stops at the list's capacity
    state.heldSource = reading.lineSplit            ? HeldSource::lineSplit
                       : reading.stoppedAtCapacity  ? HeldSource::linesDropped
                       : reading.unterminatedTail   ? HeldSource::lastLineUnread
                                                    : HeldSource::whole;
}

void addExport(BuildState& state, Host& host, const std::string& name)
{
    if (!state.defLines.store(state.exportCount + 2, name)) {
        quit(state, host,
             state.sourcePath + "|exports too many procedures: Kiln holds at most " + decimal(exportLimit) +
                 " exported names, sorry.|The build was not started.");
    }
    ++state.exportCount;
}

// Whether the line holds `word` at `at` (0-based), byte for byte or, with
// noCase, through the case mapping.
bool holdsAt(std::string_view line, std::size_t at, std::string_view word, bool noCase)
{
    if (line.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[at + i]);
        if ((noCase ? lowerByte(c) : c) != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

// The bytes that can begin one of the words the walk looks for; every other
// byte of a line is passed over with one look-up.
struct FirstBytes {
    bool begins[256] = {};
    FirstBytes()
    {
        for (unsigned char c : {'O', 'p', 'P', 'e', 'E', 'W', 'D'}) begins[c] = true;
    }
};
const FirstBytes firstBytes;

}  // namespace

// One pass over the line for all the words, so that a line is read once
// rather than once per word.
LineWords lineWords(const std::string& line)
{
    LineWords words;
    const std::string_view text(line);
    int procCount = 0;
    int firstProc = 0;
    int secondProc = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (!firstBytes.begins[c]) continue;
        const int position = static_cast<int>(at) + 1;
        switch (c) {
        case 'O':
            if (words.directive == 0 && holdsAt(text, at, "OPT_", false)) words.directive = position;
            break;
        case 'p':
        case 'P':
            if (procCount < 2 && holdsAt(text, at, "proc", true)) (++procCount == 1 ? firstProc : secondProc) = position;
            break;
        case 'e':
        case 'E':
            if (words.exported == 0 && holdsAt(text, at, "export", true)) words.exported = position;
            break;
        case 'W':
            if (holdsAt(text, at, "WinMain", false)) words.guiEntry = true;
            break;
        default:  // 'D'
            if (holdsAt(text, at, "DlgProc", false)) words.guiEntry = true;
            if (holdsAt(text, at, "DllEntry", false)) words.dllEntry = true;
            break;
        }
    }
    // as keywordPosition: the next "proc" when the first ends a longer word
    if (firstProc <= 1) {
        words.keyword = -1;
    } else {
        words.keyword = static_cast<unsigned char>(line[firstProc - 2]) >= 0x21 ? secondProc : firstProc;
    }
    return words;
}

namespace {

void walkLine(BuildState& state, Host& host, const std::string& line)
{
    const LineWords words = lineWords(line);
    if (words.directive > 0) parseOptionDirective(state, host, fromPosition(line, words.directive + 4));

    const int keyword = words.keyword;
    if (keyword < 0) return;
    if (words.guiEntry) state.isGui = true;
    if (words.dllEntry) state.hasDllEntry = true;

    if (keyword > 0 && words.exported > keyword) {
        std::string name = trimControls(firstChars(line, keyword - 1));
        if (!name.empty()) addExport(state, host, name);
    }
}

}  // namespace

int keywordPosition(const std::string& line)
{
    int keyword = findNoCase(line, "proc");
    if (keyword <= 1) return -1;  // the line is done
    if (static_cast<unsigned char>(line[keyword - 2]) >= 0x21) keyword = findNoCase(line, "proc", keyword + 2);
    return keyword;
}

void appendSetting(BuildState& state, Host& host, std::string line)
{
    if (!state.batchSettings.store(state.batchSettingCount, std::move(line))) {
        quit(state, host,
             state.sourcePath + "|has too many option directives: Kiln holds at most " + decimal(settingsLimit) +
                 " batch settings lines, sorry.|The build was not started.");
    }
    ++state.batchSettingCount;
}

// A file or memory failure anywhere in the scan ends it with one message;
// the end-of-file check reports its own failures.
void scanSource(BuildState& state, Host& host)
{
    int failure = 0;
    try {
        findProgramFolder(state, host);
        settleSourceNames(state, host);
        ensureFinalCrLf(state, host, state.sourceShortPath, state.sourceBody);
        readSource(state, host);
        for (int i = 0; i < state.sourceLineCount; ++i) walkLine(state, host, state.sourceLines.at(i));
        return;
    } catch (const FileError& error) {
        failure = error.number;
    } catch (const std::bad_alloc&) {
        failure = failOutOfMemory;
    }
    quit(state, host, "Error " + decimal(failure) + " when opening|" + state.sourcePath);
}
