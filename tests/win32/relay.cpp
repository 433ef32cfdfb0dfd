// Runs Kiln (or another program) and shows in the terminal what a user at the
// Windows desktop would see:
// - each message box: its caption, text and buttons are printed and the answer
//   is read from standard input (the first letter of a button's name; an empty
//   line or the end of input takes OK, Cancel or No; a letter that fits no
//   button is asked again);
// - the console of the batch file that the program starts (a cmd.exe whose
//   parent is the program): every line it shows is printed as it comes, and a
//   prompt of the batch (pause, set /p) is answered, from standard input with
//   --ask, otherwise at once with Enter.
// Standard input and output must be pipes or files, not a console. The build
// console is read by a process of the relay's own (the relay started with
// --read-console), which attaches to it: Wine ends what is attached to a
// console when its window is closed, and the relay lives on.
// With --on-screen the boxes and the prompts of the build console are left to
// the user at the desktop; the console's lines are still printed.
// With --end-started the relay ends, before it exits, whatever the program
// started that still runs (a program the batch started), and nothing else.
// With --batch-output BATCH FILE the relay writes to FILE, once the program
// has ended, the output file that the batch BATCH names (batch_output.h) and
// where it lies as a Linux path, one line each in UTF-8; no FILE when there
// is no BATCH.
// With --stop-file FILE the relay watches for FILE to appear (the caller's
// way to stop the run: Ctrl+C in the terminal); then it ends the program and
// every process below it, and exits with 130. A Ctrl+C or Ctrl+Break that
// reaches the relay itself is left to that watch.
// relay --keep-warm SECONDS READY_FILE keeps Wine's desktop up for the runs to
// come (below); scripts/kiln starts it beside a Wine server.
// Exits with the program's exit code.
#include <windows.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch_output.h"
#include "driver.h"

namespace {

std::mutex terminalLock;  // one writer (and one reader of standard input) at a time

void print(const std::string& text)
{
    std::lock_guard<std::mutex> hold(terminalLock);
    std::cout << text << std::flush;
}

// One line of standard input, read a byte at a time: the relay and its
// console reader share that input, and neither may take lines ahead that are
// meant for the other (a box's answer, then the batch's prompts).
bool readLine(std::string& line)
{
    line.clear();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char c = 0;
    DWORD got = 0;
    bool any = false;
    while (ReadFile(input, &c, 1, &got, nullptr) && got == 1) {
        any = true;
        if (c == '\n') return true;
        line += c;
    }
    return any;
}

std::string quoted(const char* argument)
{
    std::string text = argument;
    if (text.find_first_of(" \t") == std::string::npos) return text;
    return "\"" + text + "\"";
}

std::string utf8(const std::wstring& text)
{
    if (text.empty()) return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

std::wstring wide(const std::string& text, UINT codePage)
{
    if (text.empty()) return std::wstring();
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring chars(static_cast<std::size_t>(length), L'\0');
    if (length > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &chars[0], length);
    return chars;
}

// A box's text, which comes in the ANSI code page with CR LF line ends, as
// the terminal's UTF-8 with LF.
std::string terminalText(const std::string& ansi)
{
    std::string text = utf8(wide(ansi, CP_ACP));
    std::string lines;
    for (char c : text)
        if (c != '\r') lines += c;
    return lines;
}

// ---- message boxes ----

bool answersTyped = false;  // standard input is a terminal, which shows what is typed

int answerFromTerminal(const BoxSeen& box)
{
    std::lock_guard<std::mutex> hold(terminalLock);
    std::cout << "\n--- " << terminalText(box.caption) << " ---\n" << terminalText(box.text) << "\n";
    for (;;) {
        std::cout << "[" << buttonNames(box) << "] > " << std::flush;
        std::string line;
        if (!readLine(line)) {
            std::cout << "\n";
            return defaultAnswer(box);
        }
        if (!answersTyped) std::cout << line << "\n";
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) return defaultAnswer(box);
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(line[first])));
        for (int id : box.buttons) {
            BoxSeen one;
            one.buttons.push_back(id);
            std::string name = buttonNames(one);
            if (std::tolower(static_cast<unsigned char>(name[0])) == letter) return id;
        }
        std::cout << "\"" << line << "\" fits no button: type the first letter of one\n";
    }
}

// ---- processes ----

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    void reset(HANDLE handle)
    {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

struct ProcessEntry {
    DWORD id;
    DWORD parent;
    std::string name;
};

std::vector<ProcessEntry> processes()
{
    std::vector<ProcessEntry> list;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) return list;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        std::string name = entry.szExeFile;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        list.push_back({entry.th32ProcessID, entry.th32ParentProcessID, name});
    }
    return list;
}

ULONGLONG creationTime(HANDLE process)
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Opens a process that `parent` started: a process whose recorded parent is
// that id and that began after it (a process id can be used again once its
// process has ended, so the time tells a child from a stranger's process).
HANDLE openChild(const ProcessEntry& entry, ULONGLONG parentCreated, DWORD access)
{
    HANDLE process = OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.id);
    if (!process) return nullptr;
    if (creationTime(process) < parentCreated) {
        CloseHandle(process);
        return nullptr;
    }
    return process;
}

// The processes below the program (children, their children, ...), each held
// by a handle from the moment it is seen, so that at the end the relay ends
// these processes and no other, even when one of their parents has ended.
class StartedProcesses {
public:
    void look(DWORD programId, ULONGLONG programCreated)
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<ProcessEntry> list = processes();
        known_.insert(programId);
        bool grown = true;
        while (grown) {
            grown = false;
            for (const ProcessEntry& p : list) {
                if (!known_.count(p.parent) || known_.count(p.id) || p.id == GetCurrentProcessId()) continue;
                HANDLE process = openChild(p, programCreated, PROCESS_TERMINATE | SYNCHRONIZE);
                if (!process) continue;
                known_.insert(p.id);
                held_.push_back(process);
                grown = true;
            }
        }
    }

    void endThoseStillRunning()
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (HANDLE process : held_) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, 2000);
            }
        }
    }

    ~StartedProcesses()
    {
        for (HANDLE process : held_) CloseHandle(process);
    }

private:
    std::mutex lock_;  // the console watch and the stop watch both look
    std::set<DWORD> known_;
    std::vector<HANDLE> held_;
};

// ---- the build console ----

const DWORD pollMs = 40;
// The build console is read often: Kiln closes a titled console at its next
// pass (50 ms), and the batch's last lines, echoed just before Tallow titles
// it, are lost when the close comes before they are read.
const DWORD readPollMs = 10;
const DWORD promptSteadyMs = 500;  // a last line without line end that stays so long is a prompt
const DWORD probeEveryMs = 2000;   // how often a still screen with an empty last row is tried with Enter
const DWORD probeTakenMs = 300;    // how long a reader of the console has to take the Enter
const SHORT firstRows = 1000;      // rows of the build console's buffer at first: more than a poll's output
const SHORT mostRows = 32000;      // and at most, doubled whenever the cursor passes the half

// The text of one row without its trailing blanks. `full` tells whether the
// row's cell `wrapAt` - 1 is taken, the last one of a row as wide as the
// buffer was when the row was written: then the line goes on in the next row.
std::string rowText(HANDLE output, SHORT row, SHORT width, SHORT wrapAt = 0, bool* full = nullptr)
{
    std::wstring cells(static_cast<std::size_t>(width), L' ');
    DWORD got = 0;
    COORD at = {0, row};
    ReadConsoleOutputCharacterW(output, &cells[0], static_cast<DWORD>(width), at, &got);
    cells.resize(got);
    if (full) *full = wrapAt > 0 && got >= static_cast<DWORD>(wrapAt) && cells[wrapAt - 1] != L' ';
    std::size_t end = cells.find_last_not_of(L" \t\r\n");
    cells.resize(end == std::wstring::npos ? 0 : end + 1);
    return utf8(cells);
}

void typeKey(HANDLE input, WORD key, wchar_t character)
{
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        records[i].Event.KeyEvent.bKeyDown = i == 0;
        records[i].Event.KeyEvent.wRepeatCount = 1;
        records[i].Event.KeyEvent.wVirtualKeyCode = key;
        records[i].Event.KeyEvent.uChar.UnicodeChar = character;
    }
    DWORD written = 0;
    WriteConsoleInputW(input, records, 2, &written);
}

void typeLine(HANDLE input, const std::string& line)
{
    for (wchar_t c : wide(line, CP_UTF8))
        if (c != L'\r') typeKey(input, 0, c);
    typeKey(input, VK_RETURN, L'\r');
}

// Whether only the batch's own cmd (and the relay) use the console now: then
// a line left open is cmd's prompt and not the output of a tool at work.
bool onlyCommandInterpreterAttached(DWORD commandId)
{
    DWORD ids[16];
    DWORD count = GetConsoleProcessList(ids, 16);
    if (count == 0) return true;  // not known: go by the steady line alone
    for (DWORD i = 0; i < count && i < 16; ++i)
        if (ids[i] != commandId && ids[i] != GetCurrentProcessId()) return false;
    return true;
}

BOOL WINAPI stayOnConsoleEvents(DWORD)
{
    return TRUE;  // the build console's close button or Ctrl+C is for the batch, not for the relay
}

// The build console is read by a process of its own: this program, started
// with --read-console. Wine ends every process that is attached to a console
// when the console's window is closed (by Kiln with OPT_WAIT 0, or by the user,
// maybe while the batch still runs), and the relay must live on to tell what
// came of the run.
const DWORD couldNotAttach = 3;  // the reader's exit code when the console was gone first

// Watches for the batch consoles of the program and has each read by a
// reader; holds every process below the program meanwhile.
class ConsoleRelay {
public:
    ConsoleRelay(bool ask, bool onScreen) : ask_(ask), onScreen_(onScreen) {}

    // Watches for the program's build console until the program has ended and
    // any console it started has ended too.
    void run(DWORD programId, const std::atomic<bool>& programEnded)
    {
        Handle program(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, programId));
        programCreated_ = programCreated(program.get());
        for (;;) {
            bool lastLook = programEnded.load() || WaitForSingleObject(program.get(), 0) == WAIT_OBJECT_0;
            started_.look(programId, programCreated_);
            Handle command;
            DWORD commandId = 0;
            for (const ProcessEntry& p : processes()) {
                if (p.parent != programId || p.name != "cmd.exe" || seen_.count(p.id)) continue;
                command.reset(openChild(p, programCreated_, SYNCHRONIZE));
                if (command.get()) {
                    commandId = p.id;
                    break;
                }
            }
            if (command.get()) {
                seen_.insert(commandId);
                print("--- build console ---\n");
                bool read = readConsole(commandId, programId);
                print(read ? "--- the build console has ended ---\n"
                           : "--- the build console ended before it could be read ---\n");
                continue;
            }
            if (lastLook) break;
            if (WaitForSingleObject(program.get(), pollMs) == WAIT_FAILED) Sleep(pollMs);
        }
    }

    void endStarted() { started_.endThoseStillRunning(); }

    // Ends the program and whatever it started, including what it started
    // just now, and the console's reader.
    void endAll(DWORD programId, HANDLE program)
    {
        started_.look(programId, programCreated(program));
        TerminateProcess(program, 130);
        started_.endThoseStillRunning();
        std::lock_guard<std::mutex> hold(readerLock_);
        if (reader_) TerminateProcess(reader_, 130);
    }

private:
    static ULONGLONG programCreated(HANDLE program) { return program ? creationTime(program) : 0; }

    // Starts the reader of the console of the batch's cmd, with the relay's
    // own standard handles, and waits for it; tells whether it read the
    // console (to its end, or until the console was closed under it).
    bool readConsole(DWORD commandId, DWORD programId)
    {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string line = quoted(self) + " --read-console " + std::to_string(commandId);
        if (ask_) line += " --ask";
        if (onScreen_) line += " --on-screen";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        Handle in(inheritable(STD_INPUT_HANDLE)), out(inheritable(STD_OUTPUT_HANDLE)), err(inheritable(STD_ERROR_HANDLE));
        startup.hStdInput = in.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                            &process))
            return false;
        CloseHandle(process.hThread);
        {
            std::lock_guard<std::mutex> hold(readerLock_);
            reader_ = process.hProcess;
        }
        while (WaitForSingleObject(process.hProcess, pollMs) == WAIT_TIMEOUT) started_.look(programId, programCreated_);
        started_.look(programId, programCreated_);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        {
            std::lock_guard<std::mutex> hold(readerLock_);
            reader_ = nullptr;
        }
        CloseHandle(process.hProcess);
        return code != couldNotAttach;
    }

    static HANDLE inheritable(DWORD which)
    {
        HANDLE copy = nullptr;
        HANDLE own = GetStdHandle(which);
        if (!own || own == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
            return nullptr;
        return copy;
    }

    bool ask_;
    bool onScreen_;
    ULONGLONG programCreated_ = 0;
    std::set<DWORD> seen_;
    StartedProcesses started_;
    std::mutex readerLock_;
    HANDLE reader_ = nullptr;
};

// Reads the build console of one cmd: prints its lines as they come and
// answers its prompts. Runs in the reader process.
class ConsoleReader {
public:
    ConsoleReader(bool ask, bool onScreen) : ask_(ask), onScreen_(onScreen) {}

    // Exits with couldNotAttach when the console was gone before it could be read.
    DWORD read(DWORD commandId)
    {
        Handle command(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, commandId));
        if (!command.get()) return couldNotAttach;
        Handle output, input;
        if (!attach(command.get(), commandId, output, input)) return couldNotAttach;
        SetConsoleCtrlHandler(stayOnConsoleEvents, TRUE);
        relay(command.get(), commandId, output.get(), input.get());
        FreeConsole();
        return 0;
    }

private:
    // Attaches to the console of the batch's cmd and opens its screen buffer
    // and input. A console that has just been made may refuse at first.
    bool attach(HANDLE command, DWORD commandId, Handle& output, Handle& input)
    {
        FreeConsole();  // AttachConsole refuses a process that still has a console of its own
        for (int tries = 0; tries < 100; ++tries) {
            if (AttachConsole(commandId)) {
                output.reset(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
                input.reset(CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
                CONSOLE_SCREEN_BUFFER_INFO info;
                if (output.get() != INVALID_HANDLE_VALUE && input.get() != INVALID_HANDLE_VALUE &&
                    GetConsoleScreenBufferInfo(output.get(), &info))
                    return true;
                output.reset(nullptr);
                input.reset(nullptr);
                FreeConsole();
            }
            if (WaitForSingleObject(command, pollMs) == WAIT_OBJECT_0) return false;
        }
        return false;
    }

    void relay(HANDLE command, DWORD commandId, HANDLE output, HANDLE input)
    {
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        GetConsoleScreenBufferInfo(output, &info);
        // Room ahead of the cursor, so that no line scrolls away before it is
        // read: the buffer grows with the build's output (Wine's console
        // takes the longer to go on after a resize the larger the buffer is,
        // over half a second for 9000 rows).
        COORD size = {std::max<SHORT>(info.dwSize.X, 200), std::max<SHORT>(info.dwSize.Y, firstRows)};
        // the rows written so far keep the width they were written in
        const SHORT firstWidth = info.dwSize.X;
        const SHORT rowsOfFirstWidth = static_cast<SHORT>(info.dwCursorPosition.Y + 1);
        if (size.X != info.dwSize.X || size.Y != info.dwSize.Y) SetConsoleScreenBufferSize(output, size);

        SHORT done = 0;        // rows printed so far
        SHORT answered = -1;   // the row of the prompt last answered, printed with its answer
        std::string prompt;    // what that row showed then: what follows it on the row is new
        std::string openRow;
        SHORT openCursor = -1;
        DWORD openSince = GetTickCount();
        DWORD probedAt = 0;
        bool probed = false;
        // an Enter typed by the probe below, not yet taken by a reader nor taken back
        bool probing = false;
        DWORD typedAt = 0, eventsBefore = 0;
        SHORT probedRow = -1;
        bool ended = false;
        while (!ended) {
            ended = WaitForSingleObject(command, readPollMs) == WAIT_OBJECT_0;
            if (!GetConsoleScreenBufferInfo(output, &info)) break;
            SHORT cursor = info.dwCursorPosition.Y;
            if (cursor >= info.dwSize.Y / 2 && info.dwSize.Y < mostRows) {
                COORD more = {info.dwSize.X, static_cast<SHORT>(std::min(info.dwSize.Y * 2, static_cast<int>(mostRows)))};
                SetConsoleScreenBufferSize(output, more);
            }
            if (cursor < done) done = 0, answered = -1;  // the screen was cleared
            // The probe's Enter (below) is taken when the input holds fewer
            // events than it did with the Enter, and told before the lines
            // that came after it; one that nobody takes in time is taken back,
            // so that no later prompt finds it waiting. The console is read on
            // meanwhile: its last lines, and its close, may come at any time.
            DWORD events = 0;
            if (probing && GetNumberOfConsoleInputEvents(input, &events) && events < eventsBefore + 2) {
                probing = false;
                print("(answered with Enter)\n");
                prompt.clear();
                answered = probedRow;
                openCursor = -1;
            } else if (probing && GetTickCount() - typedAt >= probeTakenMs) {
                probing = false;
                FlushConsoleInputBuffer(input);
            }
            // Wine's pause ends no line after its key: what comes next goes on
            // the prompt's row, after the prompt (a blank between them).
            auto afterPrompt = [&](SHORT at, std::string text) {
                if (at != answered || prompt.empty()) return text;
                if (text.compare(0, prompt.size(), prompt) != 0) return text;
                text.erase(0, prompt.size());
                if (!text.empty() && text[0] == ' ') text.erase(0, 1);
                return text;
            };
            std::string text;
            for (; done < cursor; ++done) {
                bool full = false;
                SHORT wrapAt = done < rowsOfFirstWidth ? firstWidth : info.dwSize.X;
                std::string line = afterPrompt(done, rowText(output, done, info.dwSize.X, wrapAt, &full));
                if (done == answered && line.empty()) continue;
                text += line;
                if (!full) text += "\n";  // a full row is a long line that wraps
            }
            if (!text.empty()) print(text);
            std::string row = afterPrompt(cursor, rowText(output, cursor, info.dwSize.X));
            if (ended) {
                if (!row.empty()) print(row + "\n");
                break;
            }
            if (row != openRow || cursor != openCursor) {
                openRow = row;
                openCursor = cursor;
                openSince = GetTickCount();
                probed = false;
            } else if (GetTickCount() - openSince < promptSteadyMs || !onlyCommandInterpreterAttached(commandId)) {
            } else if (!row.empty()) {
                if (onScreen_)
                    print(row + " (answer it in the build console's window)\n");
                else
                    answerPrompt(input, row);
                prompt = answered == cursor ? prompt + " " + row : row;
                answered = cursor;
                openCursor = -1;  // the wait for the next prompt starts now
            } else if (!onScreen_ && !probing && (!probed || GetTickCount() - probedAt >= probeEveryMs)) {
                // The last row is empty, yet the batch may wait: a tool's
                // output came after the prompt on its row and ended that row.
                probed = true;
                probedAt = GetTickCount();
                if (GetNumberOfConsoleInputEvents(input, &eventsBefore)) {
                    typeKey(input, VK_RETURN, L'\r');
                    probing = true;
                    typedAt = GetTickCount();
                    probedRow = cursor;
                }
            }
        }
    }

    void answerPrompt(HANDLE input, const std::string& prompt)
    {
        std::string line;
        {
            std::lock_guard<std::mutex> hold(terminalLock);
            std::cout << prompt << std::flush;
            if (ask_ && readLine(line)) {
            } else {
                std::cout << "\n(answered with Enter)\n" << std::flush;
                line.clear();
            }
        }
        typeLine(input, line);
    }

    bool ask_;
    bool onScreen_;
};

// Starts the program and waits for it, leaving its boxes to the desktop.
RunOutcome runWithBoxesOnScreen(const std::string& commandLine, const StartNotice& started)
{
    RunOutcome outcome;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return outcome;
    outcome.started = true;
    CloseHandle(process.hThread);
    started(process.dwProcessId);
    WaitForSingleObject(process.hProcess, INFINITE);
    outcome.finished = true;
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hProcess);
    return outcome;
}

// ---- the caller's stop ----

// Watches for the stop file; when it appears, ends the program and all it
// started and exits with 130 (the exit code of an interrupted run).
void watchForStop(const std::wstring& stopFile, DWORD programId, ConsoleRelay& consoles)
{
    Handle program(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, programId));
    while (GetFileAttributesW(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(pollMs);
    consoles.endAll(programId, program.get());
    TerminateProcess(GetCurrentProcess(), 130);
}

BOOL WINAPI leaveInterruptsToTheStopWatch(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// ---- the batch's output file ----

// The Linux path of a Windows path, through Wine's own call; empty outside Wine.
std::string linuxPath(const std::wstring& path)
{
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return std::string();
    char* unix = toUnix(path.c_str());
    if (!unix) return std::string();
    std::string text = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return text;
}

// Writes the batch's output file and its Linux path into `report`. The batch
// is in the console's (OEM) code page, in which cmd reads it; it is read in
// UTF-8 here, which leaves the interpreter's special characters as they are.
void reportBatchOutput(const std::wstring& batchPath, const std::wstring& report)
{
    std::ifstream batch(batchPath.c_str(), std::ios::binary);
    if (!batch) return;
    std::string text((std::istreambuf_iterator<char>(batch)), std::istreambuf_iterator<char>());
    std::wstring folder = batchPath.substr(0, batchPath.find_last_of(L"\\/") + 1);
    BatchOutput output = batchOutput(utf8(wide(text, CP_OEMCP)), utf8(folder));
    std::ofstream out(report.c_str(), std::ios::binary);
    out << output.name << "\n" << linuxPath(wide(output.path, CP_UTF8)) << "\n";
}

// relay --read-console CMD_ID [--ask] [--on-screen]: the reader of one build
// console, started by the relay itself.
int readConsoleMain(int argc, char** argv)
{
    bool ask = false, onScreen = false;
    for (int i = 3; i < argc; ++i) {
        ask = ask || std::string(argv[i]) == "--ask";
        onScreen = onScreen || std::string(argv[i]) == "--on-screen";
    }
    ConsoleReader reader(ask, onScreen);
    return static_cast<int>(reader.read(std::strtoul(argv[2], nullptr, 10)));
}

// ---- the warm desktop ----

// Wine's own programs, which live as long as its server.
bool wineOwn(const std::string& name)
{
    static const char* const own[] = {"services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe",
                                      "rpcss.exe",    "explorer.exe",   "wineboot.exe"};
    for (const char* one : own)
        if (name == one) return true;
    return false;
}

// Brings up Wine's desktop (and the services of a server just started), makes
// the file `ready`, and keeps the desktop until no program but Wine's own has
// run for `seconds`. Wine closes a desktop a second after the last program on
// it has ended, and the next program then waits about a third of a second
// for a new one.
int keepWarm(unsigned long seconds, const std::wstring& ready)
{
    if (!GetDesktopWindow()) return 1;
    if (!ready.empty()) CloseHandle(CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD quietSince = GetTickCount();
    while (GetTickCount() - quietSince < seconds * 1000) {
        Sleep(1000);
        for (const ProcessEntry& p : processes())
            if (p.id != GetCurrentProcessId() && !wineOwn(p.name)) quietSince = GetTickCount();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // bytes as they are: the build console's lines are already UTF-8 with LF
    _setmode(_fileno(stdout), _O_BINARY);
    // the file names in full, which the ANSI arguments may not hold
    int wideCount = 0;
    LPWSTR* wideArguments = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (argc >= 3 && std::string(argv[1]) == "--read-console") return readConsoleMain(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--keep-warm") {
        std::wstring ready = wideArguments && wideCount == argc ? wideArguments[3] : std::wstring();
        return keepWarm(std::strtoul(argv[2], nullptr, 10), ready);
    }
    bool ask = false, endAfter = false, boxesOnScreen = false;
    std::wstring batchPath, reportPath, stopFile;
    int first = 1;
    for (; first < argc; ++first) {
        std::string option = argv[first];
        if (option == "--batch-output" && first + 2 < argc && wideArguments && wideCount == argc) {
            batchPath = wideArguments[first + 1];
            reportPath = wideArguments[first + 2];
            first += 2;
        } else if (option == "--stop-file" && first + 1 < argc && wideArguments && wideCount == argc) {
            stopFile = wideArguments[first + 1];
            first += 1;
        } else if (option == "--ask")
            ask = true;
        else if (option == "--end-started")
            endAfter = true;
        else if (option == "--on-screen")
            boxesOnScreen = true;
        else
            break;
    }
    if (first >= argc) {
        std::cerr << "usage: relay [--ask] [--on-screen] [--end-started] [--batch-output BATCH FILE] [--stop-file FILE] PROGRAM [ARGUMENT...]\n";
        return 2;
    }
    std::string commandLine = quoted(argv[first]);
    for (int i = first + 1; i < argc; ++i) commandLine += " " + std::string(argv[i]);

    answersTyped = ask;
    ConsoleRelay consoles(ask, boxesOnScreen);
    std::atomic<bool> programEnded(false);
    std::thread watcher;
    if (!stopFile.empty()) SetConsoleCtrlHandler(leaveInterruptsToTheStopWatch, TRUE);
    auto started = [&](unsigned long id) {
        watcher = std::thread([&consoles, &programEnded, id]() { consoles.run(id, programEnded); });
        if (!stopFile.empty())
            std::thread([&consoles, stopFile, id]() { watchForStop(stopFile, id, consoles); }).detach();
    };
    const unsigned noLimit = 0xFFFFFFFFu;
    RunOutcome outcome = boxesOnScreen ? runWithBoxesOnScreen(commandLine, started)
                                       : runProgram(commandLine, answerFromTerminal, noLimit, "", started);
    programEnded = true;
    if (watcher.joinable()) watcher.join();
    if (!outcome.started) {
        std::cerr << "relay: could not start " << argv[first] << "\n";
        return 2;
    }
    if (endAfter) consoles.endStarted();
    if (!reportPath.empty()) reportBatchOutput(batchPath, reportPath);
    return static_cast<int>(outcome.exitCode);
}
