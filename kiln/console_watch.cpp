// After the launch: find the build console by the title that Tallow gives it
// and ask it to close, when the settings ask for that.
#include <cstdint>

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

}  // namespace

WindowSearch findWindowByTitle(Host& host, const std::string& text)
{
    WindowSearch search;
    bool widened = startsWith(text, "- ");
    for (const TopWindow& window : host.topLevelWindows()) {
        search.consoleWindow = window.handle;
        if (window.title.empty()) continue;
        int position = findNoCase(window.title, text);
        search.consoleWindowFound = position == 1 || (widened && position >= 2);
        if (search.consoleWindowFound) return search;
    }
    search.consoleWindow = 0;
    return search;
}

void watchConsole(BuildState& state, Host& host)
{
    if (!state.closeBuildConsole) return;
    std::int32_t start = counterNow(host);
    host.setTimer(passTimerId, passTimerPeriodMs);
    WindowSearch search;
    for (;;) {
        search = findWindowByTitle(host, state.programName);
        host.handleOneMessage();
        std::int32_t elapsed = sinceStart(host, start);
        if (elapsed > longestWatchMs || (search.consoleWindowFound && elapsed > shortestBeforeCloseMs)) break;
    }
    host.killTimer(passTimerId);
    if (search.consoleWindowFound) host.sendClose(search.consoleWindow);
}
