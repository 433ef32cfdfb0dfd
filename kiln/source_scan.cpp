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
const int exportLimit = LineList<2001>::capacity - 2;  // names stand from position 2 on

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
    const int capacity = LineList<16301>::capacity;
    std::string bytes = host.readFile(state.sourceShortPath, readLimitFor(capacity));
    LineSpans reading = lineSpansOf(bytes, capacity);
    state.sourceLineCount = static_cast<int>(reading.spans.size());
    state.sourceLineEnds = lineEndsOf(bytes, reading);  // the rewrite keeps each line's own
    state.sourceLines.storeAll(std::move(bytes), reading.spans);  // the reading stops at the list's capacity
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
// anyCase, through the case mapping (`word` then in lower case).
bool holdsAt(std::string_view line, std::size_t at, std::string_view word, bool anyCase)
{
    if (line.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[at + i]);
        if ((anyCase ? lowerByte(c) : c) != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

// What the walk needs of one line, found in one pass over it: the first
// "OPT_", the keyword position (as keywordPosition gives it), the first
// "export" in any case, and whether it names an entry point.
struct LineWords {
    int directive = 0;
    int keyword = -1;
    int exported = 0;
    bool guiEntry = false;
    bool dllEntry = false;
};

// The bytes that can begin one of those words; every other byte of a line is
// passed over with one look-up.
struct FirstBytes {
    bool begins[256] = {};
    FirstBytes()
    {
        for (unsigned char c : {'O', 'p', 'P', 'e', 'E', 'W', 'D'}) begins[c] = true;
    }
};
const FirstBytes firstBytes;

LineWords lineWords(std::string_view line)
{
    LineWords words;
    int procCount = 0, firstProc = 0, secondProc = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if (!firstBytes.begins[c]) continue;
        const int position = static_cast<int>(at) + 1;
        switch (c) {
        case 'O':
            if (words.directive == 0 && holdsAt(line, at, "OPT_", false)) words.directive = position;
            break;
        case 'p':
        case 'P':
            if (procCount < 2 && holdsAt(line, at, "proc", true)) (++procCount == 1 ? firstProc : secondProc) = position;
            break;
        case 'e':
        case 'E':
            if (words.exported == 0 && holdsAt(line, at, "export", true)) words.exported = position;
            break;
        case 'W':
            if (holdsAt(line, at, "WinMain", false)) words.guiEntry = true;
            break;
        default:  // 'D'
            if (holdsAt(line, at, "DlgProc", false)) words.guiEntry = true;
            if (holdsAt(line, at, "DllEntry", false)) words.dllEntry = true;
            break;
        }
    }
    // the next "proc" when the first ends a longer word ("proc" cannot
    // overlap itself, so the second found is the next one after the first)
    if (firstProc > 1) words.keyword = static_cast<unsigned char>(line[firstProc - 2]) >= 0x21 ? secondProc : firstProc;
    return words;
}

void walkLine(BuildState& state, Host& host, std::string_view line)
{
    const LineWords words = lineWords(line);
    if (words.directive > 0) parseOptionDirective(state, host, line.substr(static_cast<std::size_t>(words.directive) + 3));

    const int keyword = words.keyword;
    if (keyword < 0) return;
    if (words.guiEntry) state.isGui = true;
    if (words.dllEntry) state.hasDllEntry = true;

    if (keyword > 0 && words.exported > keyword) {
        std::string name = trimControls(line.substr(0, static_cast<std::size_t>(keyword - 1)));
        if (!name.empty()) addExport(state, host, name);
    }
}

}  // namespace

int keywordPosition(std::string_view line)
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
