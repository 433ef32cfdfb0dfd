// Kiln.exe under Wine closes the build console once Tallow has titled it,
// when the source says not to wait.
#include <gtest/gtest.h>
#include <windows.h>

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

}  // namespace
