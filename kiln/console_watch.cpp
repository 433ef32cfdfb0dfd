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

// Whether the title begins with the text, ignoring case.
bool titleMatches(const std::string& title, const std::string& text)
{
    return findNoCase(title, text) == 1;
}

// The console window of the batch's process, when it is there and its title
// says that Tallow has run; 0 otherwise.
std::uintptr_t findBuildConsole(Host& host, std::uint32_t processId, const std::string& text)
{
    std::optional<TopWindow> console = host.consoleWindowOf(processId);
    return console && titleMatches(console->title, text) ? console->handle : 0;
}

}  // namespace

void watchConsole(BuildState& state, Host& host)
{
    if (!state.closeBuildConsole || state.batchProcessId == 0) return;
    std::int32_t start = counterNow(host);
    host.setTimer(passTimerId, passTimerPeriodMs);
    std::uintptr_t console = 0;
    for (;;) {
        console = findBuildConsole(host, state.batchProcessId, programName);
        // A batch that has ended took its console with it: there is nothing
        // left to close, so the watch need not wait out its longest time.
        if (console == 0 && host.batchHasEnded(state.batchProcessId)) break;
        host.handleOneMessage();
        std::int32_t elapsed = sinceStart(host, start);
        if (elapsed > longestWatchMs || (console != 0 && elapsed > shortestBeforeCloseMs)) break;
    }
    host.killTimer(passTimerId);
    if (console != 0) host.sendClose(console);
}
