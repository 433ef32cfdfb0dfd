#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../kiln/steps.h"
#include "fake_host.h"

namespace {

class ConsoleWatch : public ::testing::Test {
protected:
    FakeHost host;
    BuildState state;
    std::uint32_t start = 1000;
    std::vector<std::int32_t> passEnds;  // ms after the start at which each pass's message was handled
    std::function<void(FakeHost&, std::int32_t)> duringWatch;

    // the process that runs the batch, and the handle of its console window
    const std::uint32_t batchProcess = 0x4D2;

    void SetUp() override
    {
        state.closeBuildConsole = true;
        state.batchProcessId = batchProcess;
        host.openTimerWindow();
        host.onMessage = [this](FakeHost& h) {
            std::int32_t elapsed = static_cast<std::int32_t>(h.clock - start);
            passEnds.push_back(elapsed);
            if (passEnds.size() > 100000) throw std::runtime_error("the watch does not end");
            if (duringWatch) duringWatch(h, elapsed);
        };
    }

    void watch()
    {
        host.clock = start;
        watchConsole(state, host);
        EXPECT_TRUE(host.timers.empty());  // no timer outlives the watch
    }

    // The watch ended with the first pass beyond `limit` ms.
    void expectEndedFirstPassBeyond(std::int32_t limit)
    {
        ASSERT_FALSE(passEnds.empty());
        EXPECT_GT(passEnds.back(), limit);
        if (passEnds.size() > 1) {
            EXPECT_LE(passEnds[passEnds.size() - 2], limit);
        }
    }
};

TEST_F(ConsoleWatch, NotAskedLooksAtNothing)
{
    state.closeBuildConsole = false;
    host.windows = {{0x40, "Kiln"}};
    watch();
    EXPECT_TRUE(host.messagesHandled.empty());
    EXPECT_TRUE(host.closeRequests.empty());
}

TEST_F(ConsoleWatch, NoWindowEndsAfterTheLongestWatch)
{
    host.windows = {{0x10, "Dummy"}, {0x20, "C:\\WINDOWS\\system32\\cmd.exe"}, {0x30, "My Kiln"}};
    host.consoleWindows[batchProcess] = 0x20;
    watch();
    expectEndedFirstPassBeyond(5000);
    EXPECT_TRUE(host.closeRequests.empty());
}

TEST_F(ConsoleWatch, WindowFromTheStartIsClosedAfterTheShortestTime)
{
    host.windows = {{0x10, "Dummy"}, {0x40, "Kiln"}};
    host.consoleWindows[batchProcess] = 0x40;
    watch();
    expectEndedFirstPassBeyond(200);
    EXPECT_EQ(host.closeRequests, std::vector<std::uintptr_t>{0x40});
}

TEST_F(ConsoleWatch, WindowTitledLaterIsClosedAtTheNextPass)
{
    host.windows = {{0x10, "Dummy"}, {0x50, "C:\\WINDOWS\\system32\\cmd.exe"}};
    host.consoleWindows[batchProcess] = 0x50;
    std::size_t titledAfter = 0;
    duringWatch = [&](FakeHost& h, std::int32_t elapsed) {
        if (titledAfter == 0 && elapsed >= 3000) {
            h.windows[1].title = "Kiln";
            titledAfter = passEnds.size();
        }
    };
    watch();
    ASSERT_GT(titledAfter, 0u);
    EXPECT_EQ(passEnds.size(), titledAfter + 1);
    EXPECT_EQ(host.closeRequests, std::vector<std::uintptr_t>{0x50});
}

TEST_F(ConsoleWatch, WindowGoneBeforeTheShortestTimeIsNotClosed)
{
    host.windows = {{0x40, "Kiln"}};
    host.consoleWindows[batchProcess] = 0x40;
    duringWatch = [](FakeHost& h, std::int32_t elapsed) {
        if (elapsed >= 100) h.windows.clear();
    };
    watch();
    expectEndedFirstPassBeyond(5000);
    EXPECT_TRUE(host.closeRequests.empty());
}

// A batch that ends without a titled console (it ended before Tallow ran, or
// its console was closed) leaves nothing to close: the watch ends at the
// pass that sees it has ended, not after its longest time.
TEST_F(ConsoleWatch, ABatchThatHasEndedEndsTheWatch)
{
    struct Case {
        const char* what;
        std::int32_t endsAfterMs;  // -1: ended before the watch began
    };
    for (Case c : {Case{"ended before the watch", -1}, Case{"ends during the watch", 1500}}) {
        SCOPED_TRACE(c.what);
        host = FakeHost();
        SetUp();
        passEnds.clear();
        host.windows = {{0x50, "C:\\WINDOWS\\system32\\cmd.exe"}};
        host.consoleWindows[batchProcess] = 0x50;
        if (c.endsAfterMs < 0) host.endedProcesses.insert(batchProcess);
        duringWatch = [&](FakeHost& h, std::int32_t elapsed) {
            if (c.endsAfterMs >= 0 && elapsed >= c.endsAfterMs) {
                h.windows.clear();
                h.endedProcesses.insert(batchProcess);
            }
        };
        watch();
        if (c.endsAfterMs < 0) {
            EXPECT_TRUE(passEnds.empty()) << "no pass after the first look";
        } else {
            ASSERT_FALSE(passEnds.empty());
            EXPECT_GE(passEnds.back(), c.endsAfterMs);
            EXPECT_LT(passEnds.back(), c.endsAfterMs + 200);
        }
        EXPECT_TRUE(host.closeRequests.empty());
    }
}

// A titled console is closed as before even when its process is reported
// ended at the same moment: the close request goes to the window found.
TEST_F(ConsoleWatch, ATitledConsoleIsClosedWhateverTheProcessSays)
{
    host.windows = {{0x40, "Kiln"}};
    host.consoleWindows[batchProcess] = 0x40;
    host.endedProcesses.insert(batchProcess);
    watch();
    expectEndedFirstPassBeyond(200);
    EXPECT_EQ(host.closeRequests, std::vector<std::uintptr_t>{0x40});
}

// An editor on Kiln.txt, a folder window of Kiln's folder and the console of
// an earlier build all have titles that begin with "Kiln", and stand above
// the build console: only the build console is closed, once it is titled.
TEST_F(ConsoleWatch, OnlyTheConsoleOfTheBatchIsClosed)
{
    const std::uint32_t earlierBuild = 0x77;
    host.windows = {{0x10, "Dummy"},        {0x60, "Kiln.txt - Notepad"}, {0x61, "Kiln"},
                    {0x62, "Kiln"},         {0x63, "kiln: build"},        {0x64, "C:\\WINDOWS\\system32\\cmd.exe"}};
    host.consoleWindows[earlierBuild] = 0x62;
    host.consoleWindows[batchProcess] = 0x64;
    duringWatch = [](FakeHost& h, std::int32_t elapsed) {
        if (elapsed >= 1000) h.windows[5].title = "Kiln";
    };
    watch();
    EXPECT_GT(passEnds.back(), 1000);
    EXPECT_EQ(host.closeRequests, std::vector<std::uintptr_t>{0x64});
}

TEST_F(ConsoleWatch, OtherWindowsTitledKilnAreNeverClosed)
{
    // the build console never gets its title, or nothing was started
    for (std::uint32_t process : {batchProcess, 0u}) {
        SCOPED_TRACE(process);
        host.windows = {{0x60, "Kiln.txt - Notepad"}, {0x61, "Kiln"}, {0x64, "C:\\WINDOWS\\system32\\cmd.exe"}};
        host.consoleWindows[batchProcess] = 0x64;
        host.closeRequests.clear();
        passEnds.clear();
        state.batchProcessId = process;
        watch();
        EXPECT_TRUE(host.closeRequests.empty());
        if (process == 0) {
            EXPECT_TRUE(passEnds.empty()) << "with nothing started there is no console to watch";
        } else {
            expectEndedFirstPassBeyond(5000);
        }
    }
}

TEST_F(ConsoleWatch, SignedWrapOfTheCounterKeepsTheLimits)
{
    start = 0x7FFFFF00u;  // the counter passes from the largest to the smallest signed value
    host.windows = {{0x40, "Kiln"}};
    host.consoleWindows[batchProcess] = 0x40;
    watch();
    expectEndedFirstPassBeyond(200);
    EXPECT_EQ(host.closeRequests, std::vector<std::uintptr_t>{0x40});
}

// The build console counts as titled when its title begins with "Kiln" in any case.
TEST_F(ConsoleWatch, TheTitleBeginsWithKilnInAnyCase)
{
    const struct {
        const char* title;
        bool closed;
    } cases[] = {
        {"Kiln", true},          {"KILN", true},         {"kiln - C:\\work\\build.bat", true},
        {"Kilnfire", true},      {"Build - Kiln", false}, {" Kiln", false},
        {"Kil", false},          {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        host.windows = {{0x40, c.title}};
        host.consoleWindows[batchProcess] = 0x40;
        host.closeRequests.clear();
        watch();
        EXPECT_EQ(host.closeRequests.size(), c.closed ? 1u : 0u);
    }
}

}  // namespace
