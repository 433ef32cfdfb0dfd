#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../kiln/steps.h"
#include "../kiln/text.h"
#include "fake_host.h"

namespace {

const BatchQuoting outside = BatchQuoting::outsideQuotes;
const BatchQuoting inside = BatchQuoting::insideQuotes;

struct EscapeCase {
    const char* text;
    BatchQuoting where;
    const char* written;
};

const EscapeCase escapeCases[] = {
    {"C:\\work\\", outside, "C:\\work\\"},
    {"C:\\my work; a,b=c!\\", outside, "C:\\my work; a,b=c!\\"},
    {"C:\\R&D (100%) a^b\\", outside, "C:\\R^&D ^(100%%^) a^^b\\"},
    {"a|b<c>d", outside, "a^|b^<c^>d"},
    {"C:\\R&D (100%) a^b\\", inside, "C:\\R&D (100%%) a^b\\"},
    // a quote in the text opens or closes the quotes
    {"\"R&D x\"&y", outside, "\"R&D x\"^&y"},
    {"\"R&D x\"&y", inside, "\"R^&D x\"&y"},
    {"", outside, ""},
};

TEST(BatchNames, SpecialCharactersAreEscapedForTheirPlace)
{
    for (const EscapeCase& c : escapeCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(batchEscaped(c.text, c.where), c.written);
    }
}

TEST(BatchNames, QuotingAtAPlaceOfItsLine)
{
    struct Case {
        std::string text;
        BatchQuoting where;
    };
    const Case cases[] = {
        {"set x=", outside},
        {"set \"x=", inside},
        {"set \"x=\" & set y=", outside},
        {"echo \"a\"\r\nset \"x=", inside},
        {"echo \"a\r\nset x=", outside},  // an open quote ends with its line
        {"echo ^\"x=", outside},          // an escaped quote opens nothing
        {"echo \"^\"x=", outside},        // inside quotes a caret escapes nothing
        {"", outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(batchQuotingAt(c.text + "%1", static_cast<int>(c.text.size()) + 1), c.where);
    }
}

TEST(BatchNames, LettersOutsideAsciiAreWrittenInTheOemCodePage)
{
    FakeHost host;
    // "Grüße Ärger": every letter is in the OEM code page
    EXPECT_EQ(batchPath(host, "C:\\Gr\xFC\xDF" "e \xC4rger\\R&D\\", outside), "C:\\Gr\x81\xE1" "e \x8Erger\\R^&D\\");
    // "São" lacks a letter there: its 8.3 form stands in, the other components stay
    host.shortFolders[upperAnsi("C:\\S\xE3o")] = "C:\\SO~1";
    EXPECT_EQ(batchPath(host, "C:\\S\xE3o\\Gr\xFC\xDF" "e\\x.asm", outside), "C:\\SO~1\\Gr\x81\xE1" "e\\x.asm");
    // a short form that keeps a special character is escaped too
    host.shortFolders[upperAnsi("C:\\A&\xE3")] = "C:\\A&~1";
    EXPECT_EQ(batchPath(host, "C:\\A&\xE3\\", outside), "C:\\A^&~1\\");
    // without a short form the component stays as it is
    EXPECT_EQ(batchPath(host, "C:\\\xD8rsted\\", outside), "C:\\\xD8rsted\\");
}

TEST(BatchNames, TheBodyFallsBackOnTheSourcesAlias)
{
    FakeHost host;
    BuildState state;
    state.sourceShortPath = "C:\\SRC\\RSTED~1.ASM";
    EXPECT_EQ(batchBody(state, host, "\xD8rsted", outside), "RSTED~1");
    EXPECT_EQ(batchBody(state, host, "\"\xD8rsted x\"", outside), "RSTED~1");
    EXPECT_EQ(batchBody(state, host, "\"Gr\xFC\xDF" "e & x\"", outside), "\"Gr\x81\xE1" "e & x\"");
    EXPECT_EQ(batchBody(state, host, "100%", outside), "100%%");
    state.sourceShortPath = "C:\\SRC\\\xD8rsted.asm";  // no alias
    EXPECT_EQ(batchBody(state, host, "\xD8rsted", outside), "\xD8rsted");
}

// The scan's settings lines and the template's markers for sources whose
// names the command interpreter would otherwise read in another way.
struct NamedSource {
    const char* folder;       // as typed, ends in "\"
    const char* shortFolder;  // its 8.3 form
    const char* file;         // as stored
    const char* alias;        // its 8.3 alias, empty when none
    std::vector<std::string> settings;
    std::string folderLine;  // the template line "echo =%1" as written
    std::string quotedLine;  // the template line `set "f=%1"` as written
    std::string bodyLine;    // the template line "set b=%2" as written
};

const NamedSource namedSources[] = {
    {"C:\\src\\", "C:\\src\\", "Calc.asm", "",
     {"set oPath=C:\\src\\", "set oBody=Calc", "set oExt=.asm", "set oSrcfile=C:\\src\\Calc.asm"},
     "echo =C:\\src\\", "set \"f=C:\\src\\\"", "set b=Calc"},
    {"C:\\R&D (100%) a^b\\", "C:\\R&D_~B5F\\", "x&y.asm", "X&Y~1.ASM",
     {"set oPath=C:\\R^&D ^(100%%^) a^^b\\", "set oBody=x^&y", "set oExt=.asm",
      "set oSrcfile=C:\\R^&D ^(100%%^) a^^b\\x^&y.asm"},
     "echo =C:\\R^&D ^(100%%^) a^^b\\", "set \"f=C:\\R&D (100%%) a^b\\\"", "set b=x^&y"},
    {"C:\\Gr\xFC\xDF" "e \xC4rger\\", "C:\\GR__~XLY\\", "\xC4rger (1).asm", "RGER_~1.ASM",
     {"set oPath=C:\\Gr\x81\xE1" "e \x8Erger\\", "set oBody=\x8Erger ^(1^)", "set oExt=.asm",
      "set oSrcfile=C:\\Gr\x81\xE1" "e \x8Erger\\\x8Erger ^(1^).asm"},
     "echo =C:\\Gr\x81\xE1" "e \x8Erger\\", "set \"f=C:\\Gr\x81\xE1" "e \x8Erger\\\"", "set b=\"\x8Erger (1)\""},
    {"C:\\S\xE3o\\", "C:\\SO~1\\", "\xD8rsted.asm", "RSTED~1.ASM",
     {"set oPath=C:\\SO~1\\", "set oBody=RSTED~1", "set oExt=.asm", "set oSrcfile=C:\\SO~1\\RSTED~1.ASM"},
     "echo =C:\\SO~1\\", "set \"f=C:\\SO~1\\\"", "set b=RSTED~1"},
};

TEST(BatchNames, EveryNameOfTheSourceReachesTheBatchAsItIs)
{
    for (const NamedSource& c : namedSources) {
        SCOPED_TRACE(c.folder);
        FakeHost host;
        BuildState state;
        std::string folder = c.folder;
        // the in-memory files lie under the folder as typed; its short form is
        // what GetShortPathName gives for the folder and the file
        host.shortFolders[upperAnsi(folder)] = folder;
        host.shortFolders[upperAnsi(firstChars(folder, static_cast<int>(folder.size()) - 1))] =
            firstChars(c.shortFolder, static_cast<int>(std::string(c.shortFolder).size()) - 1);
        host.shortFolders[upperAnsi(folder + c.file)] = c.shortFolder + std::string(c.alias);
        host.addFile(folder + c.file, "start:\r\n", c.alias);
        startUp(state, host, folder + c.file);
        try {
            scanSource(state, host);
        } catch (const RunEnded&) {
            ADD_FAILURE() << (host.boxes.empty() ? std::string("ended") : host.boxes.back().text);
            continue;
        }

        std::vector<std::string> settings;
        for (int i = 0; i < state.batchSettings.size(); ++i) settings.push_back(state.batchSettings.at(i));
        EXPECT_EQ(settings, c.settings);

        host.addFile(state.programFolder + "Kiln.txt", joinLines({"@echo off", "echo =%1", "set b=%2", "REM SRC OPTIONS"}));
        launchBatch(state, host);
        std::vector<std::string> expected = {"@echo off", c.folderLine, c.bodyLine, "REM SRC OPTIONS"};
        expected.insert(expected.end(), c.settings.begin(), c.settings.end());
        EXPECT_EQ(host.bytesOf(state.sourceShortFolder + "Kiln_tmp.bat"), joinLines(expected));

        // "=%1" inside the quotes of its line
        host.addFile(state.programFolder + "Kiln.txt", joinLines({"@echo off", "set \"f=%1\""}));
        launchBatch(state, host);
        EXPECT_EQ(host.bytesOf(state.sourceShortFolder + "Kiln_tmp.bat"), joinLines({"@echo off", c.quotedLine}));
    }
}

TEST(BatchNames, TallowsPathIsWrittenAsTheInterpreterReadsIt)
{
    const std::string cases[][2] = {
        {"C:\\masm32\\Kiln\\", "C:\\masm32\\Kiln\\Tallow.exe"},
        {"C:\\Tools\\Kiln 100%\\", "\"C:\\Tools\\Kiln 100%%\\Tallow.exe\""},
        {"C:\\Kiln100%\\", "C:\\Kiln100%%\\Tallow.exe"},
        {"C:\\R&D (100%) a^b\\", "\"C:\\R&D (100%%) a^b\\Tallow.exe\""},
        {"C:\\Gr\xFC\xDF" "e\\", "C:\\Gr\x81\xE1" "e\\Tallow.exe"},
        {"C:\\S\xE3o\\", "C:\\SO~1\\Tallow.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        FakeHost host;
        host.shortFolders[upperAnsi("C:\\S\xE3o")] = "C:\\SO~1";
        BuildState state;
        state.programFolder = c[0];
        host.addFile(c[0] + "Kiln.txt", joinLines({"@echo off", "REM SetConsoleTitle", "build"}));
        launchBatch(state, host);
        EXPECT_EQ(host.bytesOf("Kiln_tmp.bat"), joinLines({"@echo off", c[1], "build"}));
    }
}

}  // namespace
