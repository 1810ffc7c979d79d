/*
 * Lays long text out for a terminal width. wrapText splits the text at newlines, expands each
 * line's tabs, then hands it to wrapLine, which appends one or more lines to a shared vector.
 * Widths are measured in cells with cellCount. bytesOfCells turns a cell count back into bytes, so
 * a cut never lands inside a UTF-8 character. separateSentences runs on its own, outside this
 * path.
 */
#include "terminal/WrappedText.h"

#include <algorithm>

#include "terminal/OneLine.h"

namespace karvel::terminal {

namespace {

constexpr std::size_t TAB_STOP = 8;

// A UTF-8 continuation byte has the pattern 10xxxxxx; every other byte starts a character, and
// each character counts as one cell.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// The first `count` cells of `text`, not splitting a UTF-8 character.
std::size_t bytesOfCells(const std::string& text, std::size_t count) {
    // Counts character starts. For "héllo" and count 2, the third start is at byte 3, so both
    // bytes of é are kept. A count past the end gives the whole text.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isContinuationByte(text[i])) {
            if (seen == count) {
                return i;
            }
            ++seen;
        }
    }
    return text.size();
}

std::string expandTabs(const std::string& line) {
    std::string expanded;
    for (const char c : line) {
        if (c == '\t') {
            // Pads to the next multiple of 8: after "ab" it adds 6 blanks, and at column 8 it adds
            // a full 8, never 0.
            expanded.append(TAB_STOP - cellCount(expanded) % TAB_STOP, ' ');
        } else {
            expanded += c;
        }
    }
    return expanded;
}

// One line of the text (no newline in it) broken at blanks.
void wrapLine(const std::string& line, std::size_t columns, std::vector<std::string>& lines) {
    std::string current;
    std::size_t at = 0;
    // The blanks a line starts with stay, as its indent.
    std::string gap = line.substr(0, line.find_first_not_of(' ') == std::string::npos
                                         ? line.size()
                                         : line.find_first_not_of(' '));
    at = gap.size();
    bool any = false;
    while (at < line.size()) {
        const std::size_t wordEnd = std::min(line.find(' ', at), line.size());
        std::string word = line.substr(at, wordEnd - at);
        // Breaks before a word that would overflow together with the blanks before it, and drops
        // those blanks, so "  hello world" at 8 columns gives "  hello" and "world".
        if (any && cellCount(current) + cellCount(gap) + cellCount(word) > columns) {
            lines.push_back(current);
            current.clear();
            gap.clear();
        }
        current += gap;
        // A word longer than a line goes on over as many lines as it needs.
        while (cellCount(current) + cellCount(word) > columns && cellCount(current) < columns) {
            const std::size_t fits = bytesOfCells(word, columns - cellCount(current));
            lines.push_back(current + word.substr(0, fits));
            current.clear();
            word.erase(0, fits);
        }
        current += word;
        any = true;
        const std::size_t next = std::min(line.find_first_not_of(' ', wordEnd), line.size());
        // Blanks after a word are added only before the next word, so blanks at the end of a line
        // are dropped; a line of blanks alone likewise comes out empty.
        gap = line.substr(wordEnd, next - wordEnd);
        at = next;
    }
    lines.push_back(current);
}

}  // namespace

std::string separateSentences(const std::string& text) {
    std::string separated;
    for (std::size_t i = 0; i < text.size(); ++i) {
        separated += text[i];
        // Only an ASCII capital right after the full stop adds a blank, so "3.5" and "end.then"
        // stay as they are.
        if (text[i] == '.' && i + 1 < text.size() && text[i + 1] >= 'A' && text[i + 1] <= 'Z') {
            separated += ' ';
        }
    }
    return separated;
}

std::vector<std::string> wrapText(const std::string& text, std::size_t columns) {
    // A width of 0 becomes 1, which leaves the cutting loop in wrapLine at least one cell of room.
    columns = std::max<std::size_t>(columns, 1);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= also wraps what follows the last newline: "a\n" gives "a" and an empty line, and an
    // empty text gives one empty line.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        wrapLine(expandTabs(text.substr(start, end - start)), columns, lines);
        start = end + 1;
    }
    return lines;
}

}  // namespace karvel::terminal
