// A fixed-capacity list of lines held as spans of the block of text they
// were read from.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A list of at most Capacity lines, positions 0 to Capacity - 1, held as
// spans of one block of text (the bytes of the file they were read from), so
// that reading a file of many lines makes no text of each line. A line stored
// later gets a text of its own. Spans are offsets, not pointers, so the list
// copies and moves as a value.
template <int Capacity>
class LineList {
public:
    static const int capacity = Capacity;

    // The block and its lines, given as (offset, length) pairs in order,
    // become the whole list; refused when there are more than it holds.
    bool storeAll(std::string block, const std::vector<std::pair<std::size_t, std::size_t>>& lines)
    {
        if (lines.size() > static_cast<std::size_t>(Capacity)) return false;
        clear();
        block_ = std::move(block);
        spans_.reserve(lines.size());
        for (const auto& line : lines) spans_.push_back({line.first, line.second, inBlock});
        return true;
    }

    bool store(int position, std::string text)
    {
        if (position < 0 || position >= Capacity) return false;
        if (position >= static_cast<int>(spans_.size())) spans_.resize(position + 1, Span{0, 0, inBlock});
        owned_.push_back(std::move(text));
        spans_[position] = {0, owned_.back().size(), owned_.size() - 1};
        return true;
    }

    // An entry that was never stored reads as the empty text. The view lasts
    // until the list is cleared or replaced: a text stored later is kept
    // beside the others, and none of them moves.
    std::string_view at(int position) const
    {
        if (position < 0 || position >= static_cast<int>(spans_.size())) return std::string_view();
        const Span& span = spans_[position];
        if (span.owned == inBlock) return std::string_view(block_.data() + span.start, span.size);
        return owned_[span.owned];
    }

    int size() const { return static_cast<int>(spans_.size()); }

    void clear()
    {
        block_.clear();
        spans_.clear();
        owned_.clear();
    }

private:
    static constexpr std::size_t inBlock = static_cast<std::size_t>(-1);
    struct Span {
        std::size_t start;
        std::size_t size;
        std::size_t owned;  // the index of its own text, or inBlock
    };
    std::string block_;
    std::vector<Span> spans_;
    std::deque<std::string> owned_;
};
