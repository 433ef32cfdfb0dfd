// The console watch on any set of windows. After a first byte (kept for the
// seeds' sake, unused), each record of the input is a window: a byte for when
// it gets its title (in passes of the watch; 255 = from the start), a byte for
// the title's length, and the title's bytes; the last byte names the window
// that is the console of the batch Kiln started. The watch must end within its
// time limit with at most one close request, sent only to the console of the
// batch that Kiln started, once it is titled Kiln.
#include "../../kiln/steps.h"
#include "../../kiln/text.h"
#include "../fake_host.h"
#include "fuzz_support.h"

namespace {

struct Window {
    std::uintptr_t handle;
    std::string title;
    unsigned fromPass;  // 0 = titled from the start
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    std::vector<Window> windows;
    std::size_t i = 1;
    while (i + 2 <= size && windows.size() < 64) {
        unsigned when = data[i];
        std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
        windows.push_back({0x1000 + windows.size(), std::string(reinterpret_cast<const char*>(data) + i + 2, length),
                           when == 255 ? 0u : when % 120});
        i += 2 + length;
    }

    FakeHost host;
    for (const Window& w : windows) host.windows.push_back({w.handle, w.fromPass == 0 ? w.title : std::string()});

    // the watch, with windows that get their titles while it runs; the last
    // byte names the window that is the console of the batch Kiln started
    // (none when it names no window)
    BuildState state;
    state.closeBuildConsole = true;
    state.batchProcessId = host.startedProcessId;
    const std::size_t consoleIndex = data[size - 1] % 8;
    const bool hasConsole = consoleIndex < windows.size();
    if (hasConsole) host.consoleWindows[state.batchProcessId] = windows[consoleIndex].handle;
    unsigned passes = 0;
    host.onMessage = [&](FakeHost& h) {
        ++passes;
        for (std::size_t k = 0; k < windows.size(); ++k)
            if (windows[k].fromPass != 0 && passes >= windows[k].fromPass) h.windows[k].title = windows[k].title;
    };
    const std::uint32_t start = host.clock;
    watchConsole(state, host);
    FUZZ_CHECK(host.clock - start <= 5000 + 100, "the watch ran past its time limit");
    FUZZ_CHECK(host.closeRequests.size() <= 1, "more than one close request");
    for (std::uintptr_t window : host.closeRequests) {
        FUZZ_CHECK(hasConsole && window == windows[consoleIndex].handle,
                   "a close request to a window that is not the console of the batch");
        FUZZ_CHECK(findNoCase(host.windows[consoleIndex].title, "Kiln") == 1, "a close request to a console not titled Kiln");
        FUZZ_CHECK(host.clock - start > 200, "a close request before 200 ms");
    }
    // the batch's console, titled Kiln before the time runs out, is closed
    if (hasConsole && findNoCase(windows[consoleIndex].title, "Kiln") == 1 && windows[consoleIndex].fromPass < 60)
        FUZZ_CHECK(host.closeRequests.size() == 1, "the build console was not closed");
    return 0;
}
