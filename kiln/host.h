// Everything a step of Kiln needs of the platform, and nothing else.
// The real Host is host_win32.cpp; the unit tests use an in-memory one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A failed file operation. The number is the one Kiln shows: -2 for a file
// that cannot be opened or created, the negated system code for a refused
// rename, 62 for reading past the end of a file.
struct FileError {
    int number;
    bool inUse = false;  // another program holds the file open without sharing it
};

enum : int { failOpen = -2, failReadPastEnd = 62, failOutOfMemory = 7 };

// The end of the run: thrown by endRun and turned into the exit code by the
// entry point, so that no step needs to know how a process ends.
struct RunEnded {
    int exitCode;
};

[[noreturn]] inline void endRun(int exitCode) { throw RunEnded{exitCode}; }

struct StoredName {
    std::string longName;   // the name as stored on disk
    std::string shortName;  // its 8.3 alias; empty when the name is itself 8.3
};

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct TopWindow {
    std::uintptr_t handle = 0;
    std::string title;
};

// What starting the batch gave: a result below 32 is a failure; the id of the
// process that runs the batch, 0 when nothing was started.
struct BatchStart {
    int result = 0;
    std::uint32_t processId = 0;
};

enum class RenameMode { keepExisting, replaceExisting };

enum : unsigned { wmTimer = 0x0113 };
enum : int { swShowMaximized = 3 };

class Host {
public:
    virtual ~Host() = default;

    // files; each throws FileError on failure unless it says otherwise
    virtual bool fileExists(const std::string& path) = 0;  // ordinary or read-only file; never throws
    virtual std::string readFile(const std::string& path, std::size_t limit) = 0;  // at most limit bytes
    virtual void writeFile(const std::string& path, const std::string& bytes) = 0;  // create or replace
    virtual void appendFile(const std::string& path, const std::string& bytes) = 0;
    virtual std::string readLastTwoBytes(const std::string& path) = 0;  // through a read-write open
    virtual void renameFile(const std::string& from, const std::string& to, RenameMode mode) = 0;
    virtual void removeFile(const std::string& path) = 0;  // never throws
    virtual std::optional<std::string> shortPath(const std::string& path) = 0;  // nullopt: no such function
    virtual bool findFile(const std::string& path, StoredName& found) = 0;
    // The ANSI text in the OEM code page, the one the command interpreter
    // reads a batch file in; nullopt when that code page lacks a character of it.
    virtual std::optional<std::string> oemText(const std::string& ansiText) = 0;
    virtual std::string modulePath() = 0;
    virtual std::uintptr_t loadKernel32() = 0;
    virtual void freeKernel32(std::uintptr_t module) = 0;

    // dialogs
    virtual int messageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    virtual void failureBox(const std::string& text) = 0;  // default caption, stop icon

    // windows and time
    virtual void openTimerWindow() = 0;
    virtual void closeTimerWindow() = 0;  // nothing happens when it is not open
    virtual void setTimer(unsigned id, unsigned periodMs) = 0;
    virtual void killTimer(unsigned id) = 0;
    virtual unsigned handleOneMessage() = 0;  // waits for one message; returns its id
    virtual std::vector<TopWindow> topLevelWindows() = 0;  // Z order, topmost first
    virtual void sendClose(std::uintptr_t window) = 0;
    virtual std::uint32_t clockMs() = 0;
    virtual LocalTime localTime() = 0;

    // processes: starts the batch file in a new console and keeps hold of its
    // process while Kiln runs, so that its id names no other process meanwhile
    virtual BatchStart startBatch(const std::string& batchPath, int showState) = 0;
    // The console window of a process that startBatch started, with the
    // console's title; nullopt when that process has no console (any more).
    virtual std::optional<TopWindow> consoleWindowOf(std::uint32_t processId) = 0;
};
