/*
 * Holds a document's page elements and page count, and converts them to and from the line-based
 * page file format. FormatElement writes an element's entry and ParseText reads it back; both go
 * by field position, and ParseText also by the number of fields, so a change to one needs the
 * matching change in the other. Loading a file and setting from text both run through ParseText,
 * which appends, and then settle the page count. The selection and page methods change the list in
 * place and keep the elements' pages in step with the count.
 */
#include "lyrapane/pages/LyrapaneFileArray.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/Tokenizer.h"

namespace {
// These words begin an entry, or end a text block, in saved files. ParseText skips a line with an
// unknown key, so renaming one would drop such entries from existing files.
constexpr std::string_view kPageCountKey = "lyrapane_pagecount";
constexpr std::string_view kStampKey = "lyrapane_bitmap";
constexpr std::string_view kVectorKey = "lyrapane_vector";
constexpr std::string_view kTextLineKey = "lyrapane_textline";
constexpr std::string_view kBlockKey = "lyrapane_textblockbegin";
constexpr std::string_view kBlockEnd = "lyrapane_textblockend";
constexpr std::string_view kBlanks = " \t\r\n";

// Gives a view into the caller's text, which must outlive the result. Text of blanks alone gives
// an empty view.
std::string_view Trim(std::string_view s) {
    const std::size_t a = s.find_first_not_of(kBlanks);
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(kBlanks);
    return s.substr(a, b - a + 1);
}

// Leading blanks, a sign and the longest run of digits; no number reads as 0.
long long ReadDecimal(const std::string& s) {
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // The cap in the next line holds v at 10^12 before each multiplication, so this step stays
        // near 10^13 and cannot overflow, however many digits the file has.
        v = v * 10 + (*p - '0');
        if (v > 1'000'000'000'000LL) v = 1'000'000'000'000LL;  // far past any bound below
    }
    return negative ? -v : v;
}

// Works on both sides of zero, so fields that may not be negative need a second clamp by the
// caller. The bound must fit an int.
int Clamp(long long v, long long bound) { return static_cast<int>(std::clamp(v, -bound, bound)); }

// Hexadecimal with or without "0x"; unreadable gives 0.
std::uint32_t ReadColour(const std::string& s) {
    // strtoull returns its largest value on overflow, which the next line cuts to 0xFFFFFFFF.
    const unsigned long long v = std::strtoull(s.c_str(), nullptr, 16);
    return static_cast<std::uint32_t>(std::min<unsigned long long>(v, 0xFFFFFFFFull));
}

void AppendInt(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// " 0x" and at least six lower-case hexadecimal digits.
void AppendColour(std::string& out, std::uint32_t c) {
    char buf[16];
    // Larger values widen to eight digits, so the text needs at most 12 bytes with its closing
    // zero.
    std::snprintf(buf, sizeof buf, " 0x%06x", static_cast<unsigned>(c));
    out += buf;
}

// Each number brings its own leading blank, so the list can follow a key or another number
// directly.
void AppendInts(std::string& out, std::initializer_list<long long> values) {
    for (long long v : values) {
        out += ' ';
        AppendInt(out, v);
    }
}

// A text-block line that would read as the block's end (or as such a line
// already escaped) gets one more leading backslash; reading takes one away.
bool IsEscapedEnd(std::string_view trimmed) {
    // True for "lyrapane_textblockend" with any number of backslashes in front, none included. A
    // line of backslashes alone is not an end marker.
    const std::size_t n = trimmed.find_first_not_of('\\');
    return n != std::string_view::npos && trimmed.substr(n) == kBlockEnd;
}

void AppendBlockText(std::string& out, const std::string& text) {
    std::size_t pos = 0;
    while (true) {
        std::size_t eol = text.find('\n', pos);
        std::size_t end = eol == std::string::npos ? text.size() : eol;
        std::string_view line(text.data() + pos, end - pos);
        // Drops the CR of a CR LF pair, so that the output has bare LF throughout; SaveToFile
        // turns these into CR LF at the end.
        if (!line.empty() && line.back() == '\r' && eol != std::string::npos) line.remove_suffix(1);
        const std::string_view trimmed = Trim(line);
        if (IsEscapedEnd(trimmed)) {
            out += '\\';
            out += trimmed;
        } else {
            out += line;
        }
        // The last line gets no line break here; the caller adds it before the end marker.
        if (eol == std::string::npos) break;
        out += '\n';
        pos = eol + 1;
    }
}

// A double quote would end the text early and a line break split the entry:
// either would lose the text line on reading.
void AppendLineText(std::string& out, const std::string& text) {
    for (char c : text) {
        if (c == '"') c = '\'';
        else if (c == '\n') c = ' ';
        out += c;
    }
}
}  // namespace

// Takes ownership. The returned pointer survives growth of the list, because the elements live on
// the heap, and ends with the element's removal.
CPageElement* CLyrapaneFileArray::Add(std::unique_ptr<CPageElement> element) {
    m_elements.push_back(std::move(element));
    return m_elements.back().get();
}

void CLyrapaneFileArray::SetPageCount(int count) { m_pageCount = std::clamp(count, 1, pad::kMaxPageCount); }

// Gives an empty string for an unknown kind, too few points or a text line without a font, so such
// an element is simply left out of the text.
std::string CLyrapaneFileArray::FormatElement(const CPageElement& e) {
    std::string out;
    auto pt = [&](int i) -> const CPagePoint& { return e.points[static_cast<std::size_t>(i)]; };
    const int n = e.PointCount();
    switch (e.kind) {
    case pad::kStamp:
        if (n < 1) break;
        out = kStampKey;
        // With the key this makes 5 fields, the number ParseText demands for a stamp. The other
        // kinds match in the same way: 9 for a vector, 12 for a text line, 9 for the head of a
        // text block and 6 for a time signature.
        AppendInts(out, {e.index, e.page, pt(0).x, pt(0).y});
        out += '\n';
        break;
    case pad::kVector:
        if (n < 2) break;
        out = kVectorKey;
        AppendInts(out, {e.index, e.page, pt(0).x, pt(0).y, pt(1).x, pt(1).y, e.penWidth});
        AppendColour(out, e.colour);
        out += '\n';
        break;
    case pad::kTextLine:
        if (n < 1 || !e.font) break;
        out = kTextLineKey;
        AppendInts(out, {e.index, e.page, pt(0).x, pt(0).y, e.size, e.font->angle, e.font->bold ? 1 : 0,
                         e.font->italic ? 1 : 0, e.font->underline ? 1 : 0});
        AppendColour(out, e.colour);
        out += " \"";
        AppendLineText(out, e.text);
        out += "\"\n";
        break;
    case pad::kTextBlock:
        if (n < 2) break;
        out = kBlockKey;
        AppendInts(out, {e.index, e.page, pt(0).x, pt(0).y, pt(1).x, pt(1).y, e.size});
        AppendColour(out, e.colour);
        out += '\n';
        AppendBlockText(out, e.text);
        // Ends the last text line, so that the end marker stands on a line of its own.
        out += '\n';
        out += kBlockEnd;
        out += '\n';
        break;
    case pad::kTimeSignature:
        if (n < 1) break;
        out = "lyrapane_timesignature";
        AppendInts(out, {e.index, e.page, pt(0).x, pt(0).y});
        AppendColour(out, e.colour);
        out += '\n';
        break;
    default: break;
    }
    return out;
}

std::string CLyrapaneFileArray::FormatText(bool selectedOnly) const {
    std::string out;
    // The text of a selection carries no page count; ParseText then reports 0.
    if (!selectedOnly) {
        out = kPageCountKey;
        AppendInts(out, {m_pageCount});
        out += "\n\n";
    }
    for (const auto& e : m_elements)
        if (!selectedOnly || e->selected == 1) out += FormatElement(*e);
    return out;
}

int CLyrapaneFileArray::SaveToFile(QWidget*, const std::string& path, bool append) const {
    const std::string text = ToCrLf(FormatText(false));
    if (!append) {
        // A new temp file marked with our pid, renamed over the page file once
        // whole: a killed editor leaves only a temp that the next start removes.
        CReplacingFile out(path);
        // Commit is reached only when Write reports success, so a failed write never replaces the
        // page file.
        return out.Write(text.data(), text.size()) && out.Commit() ? 1 : 0;
    }
    // Appended only to a regular file of the user's, never through a link.
    const int fd = OpenOwnFileForAppend(path, 0666);
    // On success the stream owns the descriptor and fclose closes it; when fdopen fails, it has to
    // be closed separately.
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "ab") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first, so the file is closed even after a short write. Its result counts too,
    // because buffered data may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}

// Unlike SetFromText, adds the file's elements to those already held. Returns 1 on success and 0
// on failure; an empty path fails without a message.
int CLyrapaneFileArray::LoadFromFile(QWidget* owner, const std::string& rawPath) {
    const std::string path(Trim(rawPath));
    if (path.empty()) return 0;
    std::string data;
    if (!ReadWholeFile(path, data)) {
        ShowMessage(owner, "Can't Open Project File", vl4::ui::mb::kOk, "Could not open the Project File:\n\n\t%s",
                    path.c_str());
        return 0;
    }
    int count = 0;
    ParseText(data, &count, 0, 0, 0, 0);
    // An element beyond the stated count raises it: a file that states 2 pages but has a stamp on
    // page 5 opens with 5.
    SetPageCount(std::max(count, GetHighestPage()));
    return 1;
}

void CLyrapaneFileArray::SetFromText(std::string_view text) {
    RemoveAllElements();
    int count = 0;
    ParseText(text, &count, 0, 0, 0, 0);
    SetPageCount(std::max(count, GetHighestPage()));
}

// Appends an element for each well-formed entry and passes over lines with an unknown key or a
// wrong number of fields. The offsets shift each element as it is read, and selected becomes its
// selection state.
void CLyrapaneFileArray::ParseText(std::string_view whole, int* pageCount, int dx, int dy, int pageOffset,
                                   int selected) {
    if (pageCount) *pageCount = 0;
    const std::string_view text = Trim(whole);
    std::size_t pos = 0;
    // The next line (without its LF), or false at the end of the text.
    auto nextLine = [&](std::string_view& line) {
        // After the last line pos is one past the size, which ends the reading. Comparing with >
        // rather than >= still lets an empty text give one empty line.
        if (pos > text.size()) return false;
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        line = text.substr(pos, eol - pos);
        pos = eol + 1;
        return true;
    };
    std::string_view raw;
    while (nextLine(raw)) {
        const std::string_view line = Trim(raw);
        // Lines that begin with ';' are comments. Inside a text block they are kept, because the
        // block loop below fetches its lines itself.
        if (line.empty() || line.front() == ';') continue;
        CStringTokens tokens(line);
        if (tokens.Count() == 0 || tokens.Token(0).empty()) continue;
        const std::string& key = tokens.Token(0);
        const std::size_t n = tokens.Count();
        // Converts a field when called, so the field count has to be checked before any use.
        auto num = [&](std::size_t i) { return ReadDecimal(tokens.Token(i)); };
        auto point = [&](std::size_t i) {
            CPagePoint p;
            // The sums are made in long long and clamped afterwards, so a large number in the file
            // plus an offset cannot overflow an int.
            p.x = Clamp(num(i) + dx, pad::kMaxCoordinate);
            p.y = Clamp(num(i + 1) + dy, pad::kMaxCoordinate);
            return p;
        };
        auto page = [&](std::size_t i) { return Clamp(num(i) + pageOffset, pad::kMaxPageCount); };
        auto make = [&](int bold, int kind, std::vector<CPagePoint> pts, int pen, int size, int angle, int italic,
                        int underline, std::uint32_t colour, std::string words) {
            // All kinds keep their index in field 1 and their page in field 2, which is why the
            // callers pass neither.
            auto e = std::make_unique<CPageElement>(bold, kind, Clamp(num(1), 1'000'000'000), page(2), std::move(pts),
                                                    pen, size, angle, italic, underline, colour, std::move(words));
            e->selected = selected;
            m_elements.push_back(std::move(e));
        };
        // Clamp alone would let -5 through; the outer clamp raises it to 0.
        auto sizeAt = [&](std::size_t i) { return std::clamp<int>(Clamp(num(i), pad::kMaxTextSize), 0, pad::kMaxTextSize); };
        // Keeps 0 and 1 as they are and turns any other number into 2, so 7 and -1 both give 2.
        auto flag = [&](std::size_t i) { return num(i) != 0 ? (num(i) == 1 ? 1 : 2) : 0; };

        if (key == kPageCountKey) {
            // A negative count becomes 0 here, and SetPageCount later raises it to at least 1.
            if (n == 2 && pageCount) *pageCount = std::clamp<int>(Clamp(num(1), pad::kMaxPageCount), 0, pad::kMaxPageCount);
        } else if (key == kStampKey) {
            if (n == 5) make(0, pad::kStamp, {point(3)}, 1, 0, 0, 0, 0, 0, {});
        } else if (key == kVectorKey) {
            if (n == 9) {
                const int pen = std::clamp<int>(Clamp(num(7), pad::kMaxPenWidth), 0, pad::kMaxPenWidth);
                make(0, pad::kVector, {point(3), point(5)}, pen, 0, 0, 0, 0, ReadColour(tokens.Token(8)), {});
            }
        } else if (key == kTextLineKey) {
            // After the position come size, angle, bold, italic, underline, colour and the quoted
            // words, in the order FormatElement writes them.
            if (n == 12)
                make(flag(7), pad::kTextLine, {point(3)}, 1, sizeAt(5), Clamp(num(6), 3600 * 1000), flag(8), flag(9),
                     ReadColour(tokens.Token(10)), tokens.Token(11));
        } else if (key == kBlockKey) {
            if (n != 9) continue;
            std::string words;
            bool first = true;
            std::string_view blockRaw;
            // Takes lines from the same reader as the outer loop, which therefore goes on behind
            // the end marker. If the marker is missing, the block runs to the end of the text and
            // keeps what was read.
            while (nextLine(blockRaw)) {
                std::string_view blockLine = Trim(blockRaw);
                if (blockLine == kBlockEnd) break;
                // Has to follow the end test: a line with one backslash before the marker word
                // loses it here and becomes plain text instead of ending the block.
                if (IsEscapedEnd(blockLine)) blockLine.remove_prefix(1);
                // The flag, not an empty words, decides whether a break is due, so an empty first
                // line survives: an empty line and "b" give "\r\nb".
                if (!first) words += "\r\n";
                words += blockLine;
                first = false;
            }
            make(0, pad::kTextBlock, {point(3), point(5)}, 1, sizeAt(7), 0, 0, 0, ReadColour(tokens.Token(8)),
                 std::move(words));
        } else if (key == "lyrapane_timesignature") {
            if (n == 6) make(0, pad::kTimeSignature, {point(3)}, 1, 0, 0, 0, 0, ReadColour(tokens.Token(5)), {});
        }
    }
}

void CLyrapaneFileArray::RemoveAllElements() {
    m_elements.clear();
    // A document has at least one page, even without elements.
    m_pageCount = 1;
}

void CLyrapaneFileArray::DeleteSelected() {
    std::erase_if(m_elements, [](const auto& e) { return e->selected == 1; });
}

void CLyrapaneFileArray::MoveSelected(int dx, int dy) {
    for (auto& e : m_elements) {
        if (e->selected != 1) continue;
        for (CPagePoint& p : e->points) {
            // Widened before adding, so that a large shift meets the clamp instead of overflowing.
            p.x = Clamp(static_cast<long long>(p.x) + dx, pad::kMaxCoordinate);
            p.y = Clamp(static_cast<long long>(p.y) + dy, pad::kMaxCoordinate);
        }
    }
}

// Adds to the current selection and clears nothing. All points of an element have to lie inside,
// so a line with one end outside the rectangle is not taken.
void CLyrapaneFileArray::SelectInRect(int page, const SPageRect& rect) {
    for (auto& e : m_elements) {
        if (e->page != page) continue;
        const bool inside = std::all_of(e->points.begin(), e->points.end(),
                                        [&](const CPagePoint& p) { return rect.Contains(p.x, p.y); });
        if (inside) e->selected = 1;
    }
}

void CLyrapaneFileArray::DeletePage(int page) {
    // The last remaining page cannot be deleted.
    if (page < 1 || m_pageCount < 2) return;
    // Has to come before the renumbering: deleting page 2 of 3 first drops its elements and then
    // moves page 3 to 2. The other way round, the moved elements would be dropped as well.
    std::erase_if(m_elements, [page](const auto& e) { return e->page == page; });
    for (auto& e : m_elements)
        if (e->page > page) --e->page;
    --m_pageCount;
}

// Page 0 inserts in front of the first page, moving page 1 to 2 and so on. At the largest page
// count nothing happens.
void CLyrapaneFileArray::InsertPageAfter(int page) {
    if (page < 0 || m_pageCount >= pad::kMaxPageCount) return;
    for (auto& e : m_elements)
        if (e->page > page && e->page < pad::kMaxPageCount) ++e->page;
    ++m_pageCount;
}

// Without elements the answer is 1, the smallest page count a document can have.
int CLyrapaneFileArray::GetHighestPage() const {
    if (m_elements.empty()) return 1;
    int highest = m_elements.front()->page;
    for (const auto& e : m_elements) highest = std::max(highest, e->page);
    return highest;
}
