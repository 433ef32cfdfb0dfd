// The one record of shared state of a Kiln run and Kiln's constants. Every
// step reads and writes the fields directly; what one step hands to the next
// goes as parameters and results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiln_limits.h"
#include "line_list.h"

// Message-box styles and answers, as the Win32 values.
enum : unsigned { mbOk = 0, mbYesNoCancel = 3, mbYesNo = 4 };
enum : int { idOk = 1, idCancel = 2, idYes = 6, idNo = 7 };

// A list that holds at most Capacity entries, positions 0 to Capacity - 1.
// It never stores beyond that: add() refuses and says so; what a full list
// means for the user is decided by the step that adds.
template <int Capacity>
class FixedList {
public:
    static const int capacity = Capacity;

    // The text goes last; refused when the list is full.
    bool add(std::string text)
    {
        if (size() >= Capacity) return false;
        entries_.push_back(std::move(text));
        return true;
    }

    int size() const { return static_cast<int>(entries_.size()); }

    // An entry that was never stored reads as the empty text.
    const std::string& at(int position) const
    {
        static const std::string none;
        if (position < 0 || position >= static_cast<int>(entries_.size())) return none;
        return entries_[position];
    }

    void clear() { entries_.clear(); }

private:
    std::vector<std::string> entries_;
};

// How a line of a file ends: CR LF, or LF alone (as files written on Linux
// and git checkouts without line-end conversion have them).
enum class LineEnd { crLf, lf };

// The line break of every text Kiln writes, the TAB of its notices, and the
// name that captions its boxes and that Tallow puts in the console's title.
const std::string crLf = "\r\n";
const std::string tabChar = "\t";
const std::string programName = "Kiln";

// How much of the source the held lines are.
enum class HeldSource {
    whole,          // every byte of the file is in sourceLines
    lineSplit,      // a line longer than 261 bytes is held as several entries
    linesDropped,   // lines after the last entry the list can hold are not held
    lastLineUnread  // the last line has no line end and was not read
};

struct BuildState {
    // names of the source and of Kiln
    std::string sourcePath;
    std::string sourceFolder;
    std::string sourceExt;
    std::string targetExt;
    std::string programFolder;
    std::string sourceBody;
    std::string sourceShortFolder;
    std::string sourceShortPath;
    std::string libraryName;

    // lists
    LineList<sourceLineLimit> sourceLines;
    std::vector<LineEnd> sourceLineEnds;  // the line end of each held line, as the file has it
    HeldSource heldSource = HeldSource::whole;
    FixedList<exportLimit> exportNames;  // the procedures "TmpDllEx.def" lists
    FixedList<settingsLimit> batchSettings;

    // what the target is
    bool isGui = false;
    bool isConsole = false;
    bool hasDllEntry = false;
    bool isDll = false;
    bool isLib = false;
    bool tgtGiven = false;

    // from the command line, and what the launch leaves for the console watch
    std::uint16_t delayMs = 0;
    bool closeBuildConsole = false;
    std::uint32_t batchProcessId = 0;  // the process that runs the batch, 0 when none was started
};
