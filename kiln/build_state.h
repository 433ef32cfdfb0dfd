// The one record of shared state of a Kiln run, its constants and the
// fixed-capacity list type. Every step reads and writes the fields directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "line_list.h"

// Message-box styles and answers, as the Win32 values.
enum : unsigned { mbOk = 0, mbYesNoCancel = 3, mbYesNo = 4 };
enum : int { idOk = 1, idCancel = 2, idYes = 6, idNo = 7 };

// A list that holds at most Capacity entries, positions 0 to Capacity - 1.
// It never stores beyond that: store() refuses and says so; what a full list
// means for the user is decided by the step that stores.
template <int Capacity>
class FixedList {
public:
    static const int capacity = Capacity;

    bool store(int position, std::string text)
    {
        if (position < 0 || position >= Capacity) return false;
        if (position >= static_cast<int>(entries_.size())) entries_.resize(position + 1);
        entries_[position] = std::move(text);
        return true;
    }

    // The lines become the whole list, from position 0; refused when there are
    // more than it holds.
    bool storeAll(std::vector<std::string> lines)
    {
        if (lines.size() > static_cast<std::size_t>(Capacity)) return false;
        entries_ = std::move(lines);
        return true;
    }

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

// How much of the source the held lines are.
enum class HeldSource {
    whole,          // every byte of the file is in sourceLines
    lineSplit,      // a line longer than 261 bytes is held as several entries
    linesDropped,   // lines after the last entry the list can hold are not held
    lastLineUnread  // the last line has no line end and was not read
};

struct BuildState {
    static const int lineCapacity = 261;  // bytes of one held line

    // constants
    std::string crLf;
    std::string tabChar;
    std::string programName;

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
    std::string insertText;
    std::string foundLongPath;
    std::string foundShortName;
    bool hasShortName = false;

    // lists and their counts
    LineList<16301> sourceLines;
    int sourceLineCount = 0;
    std::vector<LineEnd> sourceLineEnds;  // the line end of each held line, as the file has it
    HeldSource heldSource = HeldSource::whole;
    LineList<2001> defLines;
    int exportCount = 0;
    FixedList<100> batchSettings;
    int batchSettingCount = 0;

    // what the target is
    bool isGui = false;
    bool isConsole = false;
    bool hasDllEntry = false;
    bool isDll = false;
    bool isLib = false;
    bool tgtGiven = false;

    // hand-over fields
    unsigned dialogStyle = mbOk;
    int dialogAnswer = 0;
    std::uint16_t delayMs = 0;
    bool closeBuildConsole = false;
    std::uint32_t batchProcessId = 0;  // the process that runs the batch, 0 when none was started
    bool templateSetsTitle = false;
};
