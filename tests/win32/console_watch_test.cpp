// Kiln.exe under Wine closes the build console once Tallow has titled it,
// when the source says not to wait.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <future>
#include <thread>

#include "scenario.h"

namespace {

// The batch titles its console, then waits for a key; what comes after the
// wait must never happen when Kiln closes the console.
std::string watchTemplate(bool withTitleLine)
{
    return lines({"@echo off", withTitleLine ? "REM SetConsoleTitle" : "rem no title", "REM SRC OPTIONS",
                  "echo titled> \"%~dp0titled.txt\"", "pause", "echo after> \"%~dp0after.txt\""});
}

std::string sourceWaiting(const char* wait)
{
    return lines({std::string("; OPT_WAIT ") + wait, "WinMain proc hInst:DWORD", "  ret", "WinMain endp"});
}

struct WatchCase {
    const char* name;
    bool titleLine;
    const char* wait;
    bool closedByKiln;
};

TEST(KilnConsoleWatch, ClosesTheBuildConsoleOnlyWhenTheSourceSaysNotToWait)
{
    const WatchCase cases[] = {
        {"no wait", true, "0", true},
        {"wait", true, "1", false},
        {"no title line", false, "0", false},
    };
    closeConsoles();
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder(std::string("watch-") + c.wait + (c.titleLine ? "" : "-untitled"));
        installKiln(folder, watchTemplate(c.titleLine));
        folder.write("Calc.asm", sourceWaiting(c.wait));

        RunOutcome run = runKiln(folder, folder / "Calc.asm", answerInOrder({}));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_TRUE(run.boxes.empty());
        ASSERT_TRUE(waitForFile(folder / "titled.txt", 20000));
        if (c.closedByKiln) {
            EXPECT_TRUE(waitForConsoles(0, 10000));
        } else {
            Sleep(1500);
            EXPECT_EQ(openConsoles(), 1) << "the console stays open";
            EXPECT_EQ(windowTitled("Kiln"), c.titleLine);
        }
        closeConsoles();
        EXPECT_FALSE(folder.has("after.txt")) << "the batch went past its wait";
    }
}

TEST(KilnConsoleWatch, GivesUpWhenNoWindowIsTitledKiln)
{
    // the title line runs Tallow from a folder where it is missing, so no console is ever titled
    closeConsoles();
    TestFolder folder("watch-give-up");
    installKiln(folder, watchTemplate(true));
    DeleteFileA((folder / "Tallow.exe").c_str());
    folder.write("Calc.asm", sourceWaiting("0"));
    DWORD start = GetTickCount();
    RunOutcome run = runKiln(folder, folder / "Calc.asm", answerInOrder({}), 60000);
    DWORD took = GetTickCount() - start;
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_GE(took, 5000u);
    ASSERT_TRUE(waitForFile(folder / "titled.txt", 20000));
    closeConsoles();
}

// Windows of another program whose titles begin with "Kiln", as an editor on
// Kiln.txt or a folder window of Kiln's folder has them. They stand above
// every other window, live on a thread of their own that handles their
// messages, and count the close requests they get instead of closing.
class DecoyWindows {
public:
    explicit DecoyWindows(const std::vector<std::string>& titles)
    {
        std::promise<void> ready;
        std::future<void> created = ready.get_future();
        thread_ = std::thread([this, titles, &ready]() {
            threadId_ = GetCurrentThreadId();
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = &DecoyWindows::procedure;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = "KilnTestDecoy";
            RegisterClassA(&windowClass);
            for (const std::string& title : titles) {
                windows_.push_back(CreateWindowExA(WS_EX_TOPMOST, "KilnTestDecoy", title.c_str(),
                                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                                                   nullptr, GetModuleHandleA(nullptr), nullptr));
            }
            MSG message;
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
            ready.set_value();
            while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
            for (HWND window : windows_) DestroyWindow(window);
            UnregisterClassA("KilnTestDecoy", GetModuleHandleA(nullptr));
        });
        created.wait();
    }
    ~DecoyWindows()
    {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    DecoyWindows(const DecoyWindows&) = delete;
    DecoyWindows& operator=(const DecoyWindows&) = delete;

    static int closeRequests() { return closeRequests_; }
    bool allOpen() const
    {
        for (HWND window : windows_)
            if (!window || !IsWindow(window)) return false;
        return true;
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_CLOSE) {
            ++closeRequests_;
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    static std::atomic<int> closeRequests_;
    std::thread thread_;
    DWORD threadId_ = 0;
    std::vector<HWND> windows_;
};

std::atomic<int> DecoyWindows::closeRequests_{0};

// A console of an earlier build, titled "Kiln" by Tallow and waiting for a key.
struct EarlierConsole {
    PROCESS_INFORMATION process = {};
    bool started = false;

    explicit EarlierConsole(const TestFolder& folder)
    {
        folder.write("earlier.bat", lines({"@echo off", "\"" + (folder / "Tallow.exe") + "\"",
                                           "echo titled> \"%~dp0earlier-titled.txt\"", "pause",
                                           "echo after> \"%~dp0earlier-after.txt\""}));
        std::string line = "cmd.exe /s /c \"\"" + (folder / "earlier.bat") + "\"\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                                 &startup, &process) != 0;
        if (started) CloseHandle(process.hThread);
    }
    ~EarlierConsole()
    {
        if (!started) return;
        closeConsoles();
        if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
    }
    bool running() const { return started && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }
};

// Above the build console stand a window "Kiln.txt - Notepad", a window
// "Kiln" and the console of an earlier build, also titled "Kiln": the watch
// closes the build console and leaves every one of them alone.
TEST(KilnConsoleWatch, LeavesEveryOtherWindowTitledKilnAlone)
{
    closeConsoles();
    TestFolder folder("watch-decoys");
    installKiln(folder, watchTemplate(true));
    folder.write("Calc.asm", sourceWaiting("0"));

    EarlierConsole earlier(folder);
    ASSERT_TRUE(earlier.started);
    ASSERT_TRUE(waitForFile(folder / "earlier-titled.txt", 20000));
    DWORD start = GetTickCount();
    while (!windowTitled("Kiln") && GetTickCount() - start < 10000) Sleep(50);
    ASSERT_EQ(openConsoles(), 1);
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        char title[64] = {};
        GetWindowTextA(window, title, sizeof title);
        if (std::string(title).compare(0, 4, "Kiln") == 0)  // the earlier console stands on top too
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    DecoyWindows decoys({"Kiln.txt - Notepad", "Kiln"});

    // not runKiln, which would first let the earlier console end
    RunOutcome run = runProgram("\"" + (folder / "Kiln.exe") + "\" " + (folder / "Calc.asm"), answerInOrder({}), 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty());
    ASSERT_TRUE(waitForFile(folder / "titled.txt", 20000));
    EXPECT_TRUE(waitForConsoles(1, 10000)) << "the build console is closed, the earlier one stays";
    EXPECT_FALSE(folder.has("after.txt")) << "the build went past its wait";

    EXPECT_EQ(DecoyWindows::closeRequests(), 0);
    EXPECT_TRUE(decoys.allOpen());
    EXPECT_TRUE(earlier.running());
    EXPECT_FALSE(folder.has("earlier-after.txt"));
}

}  // namespace
