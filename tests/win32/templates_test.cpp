// The templates of examples/templates under Wine: Kiln turns each into the
// build batch, and the batch calls the toolchain's tools (stand-ins that note
// their command lines in tools.log) in the right order with the right
// arguments for each kind of target, with and without resource files, with
// every setting a source can give, and stops at a failing tool with a failure
// line in the build console.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <sstream>

#include "build_console.h"
#include "scenario.h"
#include "source_tree.h"

namespace {

std::string expanded(const std::string& text)
{
    char buffer[1024] = {};
    ExpandEnvironmentStringsA(text.c_str(), buffer, sizeof buffer);
    return buffer;
}

void makeFolders(const std::string& folder)
{
    for (std::size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
        CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
}

// The stand-in under each tool's name in the folder.
void installStandIns(const std::string& folder, const std::vector<std::string>& tools)
{
    makeFolders(folder);
    for (const std::string& tool : tools)
        CopyFileA((buildFolder() + "tool_stand_in.exe").c_str(), (folder + "\\" + tool + ".exe").c_str(), FALSE);
}

void removeStandIns(const std::string& folder, const std::vector<std::string>& tools)
{
    for (const std::string& tool : tools) DeleteFileA((folder + "\\" + tool + ".exe").c_str());
}

const char* const masmBin = "C:\\masm32\\bin";
const std::vector<std::string> masmTools = {"ml", "link", "lib", "rc", "cvtres", "polink", "polib"};
const char* const visualStudio = "C:\\kiln-tests\\Visual Studio";

// Each toolchain where its template looks for it.
void installToolchains()
{
    installStandIns(masmBin, masmTools);
    installStandIns("C:\\uasm", {"uasm64"});
    installStandIns(expanded("%ProgramFiles%\\PellesC\\Bin"), {"poasm", "porc", "polink", "polib"});
    makeFolders(expanded("%ProgramFiles%\\PellesC\\Lib\\Win64"));
    writeBytes(expanded("%ProgramFiles%\\PellesC\\Lib\\Win64\\kernel32.lib"), "lib\r\n");
    std::string kits = expanded("%ProgramFiles(x86)%\\Windows Kits\\10\\Lib\\10.0.19041.0\\um\\x64");
    makeFolders(kits);
    writeBytes(kits + "\\kernel32.lib", "lib\r\n");

    std::string installer = expanded("%ProgramFiles(x86)%\\Microsoft Visual Studio\\Installer");
    installStandIns(installer, {"vswhere"});
    writeBytes(installer + "\\vswhere.exe.out", std::string(visualStudio) + "\r\n");
    std::string tools = std::string(visualStudio) + "\\VC\\Tools\\bin";
    installStandIns(tools, {"ml", "ml64", "link", "lib", "rc"});
    makeFolders(std::string(visualStudio) + "\\VC\\Auxiliary\\Build");
    writeBytes(std::string(visualStudio) + "\\VC\\Auxiliary\\Build\\vcvarsall.bat",
               "@echo vcvarsall %*>> tools.log\r\n@set \"PATH=" + tools + ";%PATH%\"\r\n");
}

// tools.log as lines, each with its runs of blanks made one and no blank at its end.
std::vector<std::string> toolCalls(const std::string& log)
{
    std::vector<std::string> calls;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::string call;
        for (char c : line) {
            if (c == '\r') continue;
            if (c == ' ' && (call.empty() || call.back() == ' ')) continue;
            call += c;
        }
        while (!call.empty() && call.back() == ' ') call.pop_back();
        calls.push_back(call);
    }
    return calls;
}

std::string joined(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls) text += call + "\n";
    return text;
}

struct Build {
    std::vector<std::string> calls;  // tools.log
    std::string console;             // what the build console shows once it waits for a key
    TestFolder folder;
};

// Kiln with the template on a source of these files; the build's console is
// read once it waits for a key (oWait 1 and every failure), or awaited until
// Kiln has closed it (oWait 0).
Build buildWith(const std::string& toolchain, const std::string& caseName,
                const std::vector<std::pair<std::string, std::string>>& files, bool closedByKiln = false)
{
    // A Kiln folder of each run's own: under Wine a program file that has just
    // ended can stay mapped for a moment, and replacing it then can fail.
    static int runs = 0;
    TestFolder install("tpl-kiln-" + std::to_string(++runs));
    installKiln(install, readBytes(sourceTreePath("examples/templates/" + toolchain + "/Kiln.txt")));
    Build build{{}, "", TestFolder("tpl-" + toolchain + "-" + caseName)};
    for (const auto& file : files) build.folder.write(file.first, file.second);
    RunOutcome run = runKiln(install, build.folder / files.front().first, answerInOrder({}));
    EXPECT_TRUE(run.started) << "error " << run.startError;
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front().text;
    if (closedByKiln) {
        EXPECT_TRUE(waitForFile(build.folder / "tools.log", 20000));
        EXPECT_TRUE(waitForConsoles(0, 20000)) << "Kiln closes the console after a good build";
    } else {
        build.console = waitForConsoleText("Press any key", 20000);
    }
    build.calls = toolCalls(build.folder.read("tools.log"));
    closeConsoles();
    return build;
}

std::string guiSource(const std::string& more = "")
{
    return lines({"; a GUI program", "; OPT_WAIT 1", more, "    .code", "WinMain proc hInst:DWORD, hPrev:DWORD, cmd:DWORD, show:DWORD",
                  "    ret", "WinMain endp", "end"});
}

std::string consoleSource(const std::vector<std::string>& directives)
{
    std::vector<std::string> text = {"; a console program", "; OPT_SUSY CONSOLE", "; OPT_WAIT 1"};
    for (const std::string& d : directives) text.push_back("; OPT_" + d);
    for (const char* line : {"    .code", "start:", "    ret", "end start"}) text.push_back(line);
    return lines(text);
}

std::string librarySource()
{
    return lines({"; a static library", "; OPT_TGT lib", "; OPT_SUSY CONSOLE", "; OPT_WAIT 0", "    .code",
                  "Twice proc value:DWORD", "    mov eax, value", "    add eax, eax", "    ret", "Twice endp", "end"});
}

// What every case of one toolchain expects.
struct ToolchainCase {
    const char* name;
    std::vector<std::string> gui;       // rsrc.rc and <body>.rc beside the source
    std::vector<std::string> console;   // no resource; every setting a source gives
    std::vector<std::string> dll;       // the DLL example with its definition file
    std::vector<std::string> library;   // oWait 0: Kiln closes the console
    std::vector<std::string> console64; // OPT_ARCH x64 and OPT_ENTRY; empty: no 64-bit build
};

class Templates : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installToolchains(); }
    // The examples' scenarios keep batch-file stand-ins in \masm32\bin, which these would hide.
    static void TearDownTestSuite() { removeStandIns(masmBin, masmTools); }
    void SetUp() override { closeConsoles(); }
};

const std::string consoleSettings[] = {
    "OUT C:\\kiln-tests\\tpl-out\\bin\\Tool",
    "OBJ Util.obj extra.lib",
    "REPLACE_ASM_OPTIONS set \"asmOptions=/Zi\"",
    "RUN_BEFORE echo before>> tools.log",
    "RUN_AFTER echo after>> tools.log",
    "RUN runme",
};

void checkToolchain(const ToolchainCase& c)
{
    SCOPED_TRACE(c.name);
    std::string rsrc = lines({"#include \"resource.h\"", "1 ICON \"app.ico\""});

    Build gui = buildWith(c.name, "gui", {{"Window.asm", guiSource()}, {"rsrc.rc", rsrc}, {"Window.rc", rsrc}});
    EXPECT_EQ(joined(gui.calls), joined(c.gui));
    EXPECT_NE(gui.console.find("Window built."), std::string::npos) << gui.console;
    EXPECT_TRUE(gui.folder.has("Window.exe"));

    TestFolder out("tpl-out");
    std::vector<std::string> settings(std::begin(consoleSettings), std::end(consoleSettings));
    Build console = buildWith(c.name, "console", {{"Tool.asm", consoleSource(settings)},
                                                  {"runme.exe", readBytes(buildFolder() + "tool_stand_in.exe")}});
    EXPECT_TRUE(waitForFile(console.folder / "tools.log", 10000, "runme")) << "oRun is started after the build";
    EXPECT_EQ(joined(toolCalls(console.folder.read("tools.log"))), joined(c.console));
    EXPECT_TRUE(out.has("bin\\Tool.exe")) << "oOutpath is made and oOut names the program";
    EXPECT_NE(console.console.find("Tool built."), std::string::npos) << console.console;

    Build dll = buildWith(c.name, "dll", {{"MathDll.asm", readBytes(sourceTreePath("examples/dll/MathDll.asm"))},
                                          {"MathDll.def", readBytes(sourceTreePath("examples/dll/MathDll.def"))}});
    EXPECT_EQ(joined(dll.calls), joined(c.dll));
    EXPECT_TRUE(dll.folder.has("MathDll.dll"));

    Build library = buildWith(c.name, "lib", {{"Twice.asm", librarySource()}}, true);
    EXPECT_EQ(joined(library.calls), joined(c.library));
    EXPECT_TRUE(library.folder.has("Twice.lib"));

    if (!c.console64.empty()) {
        Build wide = buildWith(c.name, "x64", {{"Wide.asm", consoleSource({"ARCH x64", "ENTRY main"})}, {"rsrc.rc", rsrc}});
        std::string expected = joined(c.console64);
        for (const auto& place : {std::make_pair(std::string("WINKITS"), expanded("%ProgramFiles(x86)%\\Windows Kits\\10\\Lib")),
                                  std::make_pair(std::string("PELLESC"), expanded("%ProgramFiles%\\PellesC"))})
            if (expected.find(place.first) != std::string::npos) expected.replace(expected.find(place.first), place.first.size(), place.second);
        EXPECT_EQ(joined(wide.calls), expected) << wide.console;
        EXPECT_TRUE(wide.folder.has("Wide.exe"));
    }
}

// A failing tool ends the build: nothing after it runs, the console says that
// the build failed, and the console keeps no "built" line and no title.
void checkFailures(const ToolchainCase& c)
{
    SCOPED_TRACE(c.name);
    std::string rsrc = lines({"1 ICON \"app.ico\""});
    auto failAt = [&](const std::vector<std::string>& full, const std::string& caseName,
                      const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> tried;
        for (std::size_t i = 0; i < full.size(); ++i) {
            std::string tool = full[i].substr(0, full[i].find(' '));
            // a tool's first call fails; vcvarsall is a batch file, not a stand-in
            if (tool == "vcvarsall" || std::find(tried.begin(), tried.end(), tool) != tried.end()) continue;
            tried.push_back(tool);
            SCOPED_TRACE(tool);
            std::vector<std::pair<std::string, std::string>> withFailure = files;
            withFailure.push_back({"stand-in-fails.txt", tool});
            Build failed = buildWith(c.name, caseName, withFailure);
            EXPECT_EQ(joined(failed.calls), joined(std::vector<std::string>(full.begin(), full.begin() + i + 1)));
            // vswhere's output is read by the batch, which says what it means
            std::string errorLine = tool == "vswhere" ? "Visual Studio with its C++ tools was not found" : "stand-in failure of " + tool;
            EXPECT_NE(failed.console.find(errorLine), std::string::npos) << failed.console;
            EXPECT_NE(failed.console.find("The build of " + files.front().first.substr(0, files.front().first.size() - 4) +
                                          " failed."),
                      std::string::npos)
                << failed.console;
            EXPECT_EQ(failed.console.find("built."), std::string::npos) << failed.console;
        }
    };
    failAt(c.gui, "gui-fails", {{"Window.asm", guiSource()}, {"rsrc.rc", rsrc}, {"Window.rc", rsrc}});
    std::string libraryTool = c.library.back();
    libraryTool = libraryTool.substr(0, libraryTool.find(' '));
    std::string source = librarySource();
    source.replace(source.find("OPT_WAIT 0"), 10, "OPT_WAIT 1");
    std::vector<std::pair<std::string, std::string>> files = {{"Twice.asm", source}, {"stand-in-fails.txt", libraryTool}};
    Build failed = buildWith(c.name, "lib-fails", files);
    EXPECT_EQ(joined(failed.calls), joined(c.library));
    EXPECT_NE(failed.console.find("The build of Twice failed."), std::string::npos) << failed.console;
}

const ToolchainCase masm32Case = {
    "masm32",
    {"ml /nologo /c /coff /Cp /I\"\\masm32\\include\" \"Window.asm\"",
     "rc /v /i\"\\masm32\\include\" \"rsrc.rc\"",
     "cvtres /machine:ix86 \"rsrc.res\"",
     "rc /v /i\"\\masm32\\include\" \"Window.rc\"",
     "cvtres /machine:ix86 /out:\"Window_res.obj\" \"Window.res\"",
     "link /nologo /SUBSYSTEM:WINDOWS /LIBPATH:\"\\masm32\\lib\" \"Window.obj\" \"rsrc.obj\" \"Window_res.obj\""},
    {"before",
     "ml /Zi /I\"\\masm32\\include\" \"Tool.asm\"",
     "link /nologo /SUBSYSTEM:CONSOLE /LIBPATH:\"\\masm32\\lib\" /OUT:C:\\kiln-tests\\tpl-out\\bin\\Tool.exe \"Tool.obj\" Util.obj extra.lib",
     "after",
     "runme"},
    {"ml /nologo /c /coff /Cp /I\"\\masm32\\include\" \"MathDll.asm\"",
     "link /nologo /SUBSYSTEM:WINDOWS /DLL /DEF:TmpDllEx.def /LIBPATH:\"\\masm32\\lib\" \"MathDll.obj\""},
    {"ml /nologo /c /coff /Cp /I\"\\masm32\\include\" \"Twice.asm\"",
     "lib /nologo \"Twice.obj\""},
    {},
};

const char* const vswhereCall =
    "vswhere -latest -products * -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -property installationPath";

const ToolchainCase visualStudioCase = {
    "visual-studio",
    {vswhereCall,
     "vcvarsall x86",
     "ml /nologo /c /Cp /W3 /coff \"Window.asm\"",
     "rc /nologo \"rsrc.rc\"",
     "rc /nologo /fo\"Window_res.res\" \"Window.rc\"",
     "link /nologo /SUBSYSTEM:WINDOWS \"Window.obj\" \"rsrc.res\" \"Window_res.res\""},
    {vswhereCall,
     "vcvarsall x86",
     "before",
     "ml /Zi /coff \"Tool.asm\"",
     "link /nologo /SUBSYSTEM:CONSOLE /OUT:C:\\kiln-tests\\tpl-out\\bin\\Tool.exe \"Tool.obj\" Util.obj extra.lib",
     "after",
     "runme"},
    {vswhereCall,
     "vcvarsall x86",
     "ml /nologo /c /Cp /W3 /coff \"MathDll.asm\"",
     "link /nologo /SUBSYSTEM:WINDOWS /DLL /DEF:TmpDllEx.def \"MathDll.obj\""},
    {vswhereCall,
     "vcvarsall x86",
     "ml /nologo /c /Cp /W3 /coff \"Twice.asm\"",
     "lib /nologo \"Twice.obj\""},
    {vswhereCall,
     "vcvarsall amd64",
     "ml64 /nologo /c /Cp /W3 \"Wide.asm\"",
     "rc /nologo \"rsrc.rc\"",
     "link /nologo /SUBSYSTEM:CONSOLE /ENTRY:main \"Wide.obj\" \"rsrc.res\""},
};

const ToolchainCase uasmCase = {
    "uasm",
    {"uasm64 -nologo -c -Cp -coff -I\"\\masm32\\include\" \"Window.asm\"",
     "rc /v /i\"\\masm32\\include\" \"rsrc.rc\"",
     "cvtres /machine:ix86 \"rsrc.res\"",
     "rc /v /i\"\\masm32\\include\" /fo\"Window_res.res\" \"Window.rc\"",
     "cvtres /machine:ix86 /out:\"Window_res.obj\" \"Window_res.res\"",
     "link /nologo /SUBSYSTEM:WINDOWS /LIBPATH:\"\\masm32\\lib\" \"Window.obj\" \"rsrc.obj\" \"Window_res.obj\""},
    {"before",
     "uasm64 /Zi -coff -I\"\\masm32\\include\" \"Tool.asm\"",
     "link /nologo /SUBSYSTEM:CONSOLE /LIBPATH:\"\\masm32\\lib\" /OUT:C:\\kiln-tests\\tpl-out\\bin\\Tool.exe \"Tool.obj\" Util.obj extra.lib",
     "after",
     "runme"},
    {"uasm64 -nologo -c -Cp -coff -I\"\\masm32\\include\" \"MathDll.asm\"",
     "link /nologo /SUBSYSTEM:WINDOWS /DLL /DEF:TmpDllEx.def /LIBPATH:\"\\masm32\\lib\" \"MathDll.obj\""},
    {"uasm64 -nologo -c -Cp -coff -I\"\\masm32\\include\" \"Twice.asm\"",
     "lib /nologo /OUT:\"Twice.lib\" \"Twice.obj\""},
    {"uasm64 -nologo -c -Cp -win64 \"Wide.asm\"",
     "rc /v /i\"\\masm32\\include\" \"rsrc.rc\"",
     "polink /MACHINE:X64 /SUBSYSTEM:CONSOLE /ENTRY:main /LIBPATH:\"WINKITS\\10.0.19041.0\\um\\x64\" \"Wide.obj\" \"rsrc.res\""},
};

const ToolchainCase pellesCase = {
    "pelles",
    {"poasm /AIA32 /I\"\\masm32\\include\" \"Window.asm\"",
     "porc /I\"\\masm32\\include\" \"rsrc.rc\"",
     "porc /I\"\\masm32\\include\" /Fo\"Window_res.res\" \"Window.rc\"",
     "polink /MACHINE:X86 /SUBSYSTEM:WINDOWS /LIBPATH:\"\\masm32\\lib\" \"Window.obj\" \"rsrc.res\" \"Window_res.res\""},
    {"before",
     "poasm /Zi /AIA32 /I\"\\masm32\\include\" \"Tool.asm\"",
     "polink /MACHINE:X86 /SUBSYSTEM:CONSOLE /LIBPATH:\"\\masm32\\lib\" /OUT:C:\\kiln-tests\\tpl-out\\bin\\Tool.exe \"Tool.obj\" Util.obj extra.lib",
     "after",
     "runme"},
    {"poasm /AIA32 /I\"\\masm32\\include\" \"MathDll.asm\"",
     "polink /MACHINE:X86 /SUBSYSTEM:WINDOWS /DLL /DEF:TmpDllEx.def /LIBPATH:\"\\masm32\\lib\" \"MathDll.obj\""},
    {"poasm /AIA32 /I\"\\masm32\\include\" \"Twice.asm\"",
     "polib /MACHINE:X86 /OUT:\"Twice.lib\" \"Twice.obj\""},
    {"poasm /AAMD64 \"Wide.asm\"",
     "porc /I\"\\masm32\\include\" \"rsrc.rc\"",
     "polink /MACHINE:X64 /SUBSYSTEM:CONSOLE /ENTRY:main /LIBPATH:\"PELLESC\\Lib\\Win64\" \"Wide.obj\" \"rsrc.res\""},
};

TEST_F(Templates, Masm32SdkBuildsEachKindOfTarget) { checkToolchain(masm32Case); }

// A name that cmd would split (& and parentheses): the tools get it whole and
// the console shows it as it is.
TEST_F(Templates, ANameWithCharactersCmdSplitsAtBuildsWhole)
{
    Build build = buildWith("masm32", "names", {{"R&D (1).asm", consoleSource({})}, {"rsrc.rc", "1 ICON \"a.ico\"\r\n"}});
    EXPECT_EQ(joined(build.calls),
              joined({"ml /nologo /c /coff /Cp /I\"\\masm32\\include\" \"R&D (1).asm\"",
                      "rc /v /i\"\\masm32\\include\" \"rsrc.rc\"",
                      "cvtres /machine:ix86 \"rsrc.res\"",
                      "link /nologo /SUBSYSTEM:CONSOLE /LIBPATH:\"\\masm32\\lib\" \"R&D (1).obj\" \"rsrc.obj\""}));
    EXPECT_NE(build.console.find("Building R&D (1).asm as .exe (CONSOLE)\r\n"), std::string::npos) << build.console;
    EXPECT_NE(build.console.find("R&D (1) built.\r\n"), std::string::npos) << build.console;
    EXPECT_TRUE(build.folder.has("R&D (1).exe"));
}
TEST_F(Templates, Masm32SdkStopsAtEachFailingTool) { checkFailures(masm32Case); }
TEST_F(Templates, VisualStudioBuildsEachKindOfTarget) { checkToolchain(visualStudioCase); }
TEST_F(Templates, VisualStudioStopsAtEachFailingTool) { checkFailures(visualStudioCase); }
TEST_F(Templates, UasmBuildsEachKindOfTarget) { checkToolchain(uasmCase); }
TEST_F(Templates, UasmStopsAtEachFailingTool) { checkFailures(uasmCase); }
TEST_F(Templates, PellesToolsBuildEachKindOfTarget) { checkToolchain(pellesCase); }
TEST_F(Templates, PellesToolsStopAtEachFailingTool) { checkFailures(pellesCase); }

}  // namespace

namespace {

// examples/masm32/Kiln.txt, which scripts/kiln and the examples' scenarios
// use, is the MASM32 template itself.
TEST(TemplateCopies, TheExamplesMasm32TemplateIsTheMasm32Template)
{
    std::string masm32 = readBytes(sourceTreePath("examples/templates/masm32/Kiln.txt"));
    EXPECT_FALSE(masm32.empty());
    EXPECT_EQ(readBytes(sourceTreePath("examples/masm32/Kiln.txt")), masm32);
}

}  // namespace
