// Kiln.exe under Wine: the refusal of a file that is not a source, a missing
// source, and the end-of-file repair with its question and its fatal end.
#include <gtest/gtest.h>
#include <windows.h>

#include "scenario.h"

namespace {

const std::string guiSource = "; a GUI program\r\nWinMain proc hInst:DWORD\r\n  ret\r\nWinMain endp\r\nend";

TEST(KilnStartUp, RefusesAFileThatIsNotASourceAndTouchesNothing)
{
    TestFolder folder("refusal");
    installKiln(folder, std::string("REM SRC OPTIONS\r\n"));
    folder.write("notes.txt", "text\r\n");
    std::vector<std::string> before = filesIn(folder.path());

    RunOutcome run = runKiln(folder, folder / "notes.txt", answerInOrder({}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, "Kiln");
    EXPECT_EQ(run.boxes[0].text, folder / "notes.txt" + "\r\nwith extension <.txt> seems not to be a MASM source, sorry");
    EXPECT_EQ(buttonNames(run.boxes[0]), "OK");
    EXPECT_EQ(filesIn(folder.path()), before);
    EXPECT_EQ(folder.read("notes.txt"), "text\r\n");
}

TEST(KilnStartUp, MissingSourceIsNamed)
{
    TestFolder folder("missing");
    installKiln(folder, std::nullopt);
    RunOutcome run = runKiln(folder, folder / "gone.asm", answerInOrder({}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, folder / "gone.asm" + "\r\nnot found, sorry");
}

TEST(KilnStartUp, MissingLineEndIsAppendedOnYesOnly)
{
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        TestFolder folder(answer == IDYES ? "eof-yes" : "eof-no");
        installKiln(folder, std::nullopt);
        folder.write("Calc.asm", guiSource);

        RunOutcome run = runKiln(folder, folder / "Calc.asm", answerInOrder({answer}));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        ASSERT_GE(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].caption, "Kiln");
        EXPECT_EQ(run.boxes[0].text, "Calc\r\nhas no CrLF at end of file.\r\nCorrect now?");
        EXPECT_EQ(buttonNames(run.boxes[0]), "Yes No");
        EXPECT_EQ(folder.read("Calc.asm"), answer == IDYES ? guiSource + "\r\n" : guiSource);
    }
}

TEST(KilnStartUp, SourceThatCannotBeExaminedEndsWithTheFatalMessage)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool held;
    };
    const Case cases[] = {{"empty", "", false}, {"one-byte", "x", false}, {"held-open", guiSource + "\r\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder(std::string("fatal-") + c.name);
        installKiln(folder, std::nullopt);
        folder.write("Calc.asm", c.bytes);
        std::optional<FileHolder> holder;
        if (c.held) holder.emplace(folder / "Calc.asm");

        RunOutcome run = runKiln(folder, folder / "Calc.asm", answerInOrder({}));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].text,
                  "Fatal error: could not write to\r\n" + shortForm(folder.path()) + "Calc.asm\r\n aka Calc");
        holder.reset();
        EXPECT_EQ(folder.read("Calc.asm"), c.bytes);
    }
}

}  // namespace

namespace {

TEST(KilnStartUp, AnUnguardedFileFailureEndsWithTheGeneralReport)
{
    TestFolder folder("general-report");
    installKiln(folder, std::string("@echo off\r\nREM SRC OPTIONS\r\n"));
    folder.write("Calc.asm", guiSource + "\r\n");
    folder.write("Kiln_tmp.bat", "old batch\r\n");
    FileHolder holder(folder / "Kiln_tmp.bat");
    ASSERT_TRUE(holder.holding());

    RunOutcome run = runKiln(folder, folder / "Calc.asm", answerInOrder({}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 254u);  // the low 8 bits of -2
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, "Error");
    EXPECT_EQ(run.boxes[0].text, "Kiln stopped: a file or memory operation failed.\r\nRun-time error-002");
    EXPECT_EQ(buttonNames(run.boxes[0]), "OK");
}

}  // namespace
