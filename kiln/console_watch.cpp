// After the launch: ask the build console to close once Tallow has titled it,
// when the settings ask for that. Only the console of the batch that this run
// started is looked at; another window with the same title (an editor on
// Kiln.txt, a folder window of Kiln's folder, the console of another build)
// is never touched.
#include <cstdint>
#include <optional>

#include "steps.h"
#include "text.h"

namespace {

const std::int32_t longestWatchMs = 5000;
const std::int32_t shortestBeforeCloseMs = 200;
// A periodic timer on the timer window, so that every pass of the watch gets
// a message to handle even when nothing else arrives.
const unsigned passTimerId = 38513;
const unsigned passTimerPeriodMs = 50;

std::int32_t counterNow(Host& host)
{
    return static_cast<std::int32_t>(host.clockMs());
}

// Milliseconds from `start` to now, as a signed 32-bit difference, so that a
// wrap of the counter does not end the watch early or late.
std::int32_t sinceStart(Host& host, std::int32_t start)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(counterNow(host)) - static_cast<std::uint32_t>(start));
}

bool titleMatches(const std::string& title, const std::string& text)
{
    if (title.empty()) return false;
    int position = findNoCase(title, text);
    return position == 1 || (startsWith(text, "- ") && position >= 2);
}

// The console of the batch's process, when it is there and its title says
// that Tallow has run.
WindowSearch findBuildConsole(Host& host, std::uint32_t processId, const std::string& text)
{
    WindowSearch search;
    std::optional<TopWindow> console = host.consoleWindowOf(processId);
    if (console && titleMatches(console->title, text)) {
        search.consoleWindow = console->handle;
        search.consoleWindowFound = true;
    }
    return search;
}

}  // namespace

WindowSearch findWindowByTitle(Host& host, const std::string& text)
{
    WindowSearch search;
    for (const TopWindow& window : host.topLevelWindows()) {
        search.consoleWindow = window.handle;
        search.consoleWindowFound = titleMatches(window.title, text);
        if (search.consoleWindowFound) return search;
    }
    search.consoleWindow = 0;
    return search;
}

void watchConsole(BuildState& state, Host& host)
{
    if (!state.closeBuildConsole || state.batchProcessId == 0) return;
    std::int32_t start = counterNow(host);
    host.setTimer(passTimerId, passTimerPeriodMs);
    WindowSearch search;
    for (;;) {
        search = findBuildConsole(host, state.batchProcessId, state.programName);
        host.handleOneMessage();
        std::int32_t elapsed = sinceStart(host, start);
        if (elapsed > longestWatchMs || (search.consoleWindowFound && elapsed > shortestBeforeCloseMs)) break;
    }
    host.killTimer(passTimerId);
    if (search.consoleWindowFound) host.sendClose(search.consoleWindow);
}
