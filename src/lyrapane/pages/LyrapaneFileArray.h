#pragma once
// The page element list with its page count, and the pad page text: the one
// text form of the list, which the page editor keeps in its temp file and
// clipboard and the main program appends to its project files. In memory the
// text has LF line ends; files hold CR LF.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lyrapane/pages/PageElement.h"

class QWidget;

// A rectangle in page coordinates: left and top inside, right and bottom outside.
struct SPageRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class CLyrapaneFileArray {
public:
    CLyrapaneFileArray() = default;
    CLyrapaneFileArray(const CLyrapaneFileArray&) = delete;
    CLyrapaneFileArray& operator=(const CLyrapaneFileArray&) = delete;

    using ElementList = std::vector<std::unique_ptr<CPageElement>>;
    const ElementList& Elements() const { return m_elements; }
    int GetSize() const { return static_cast<int>(m_elements.size()); }
    CPageElement* GetAt(int i) const { return m_elements[static_cast<std::size_t>(i)].get(); }
    CPageElement* Add(std::unique_ptr<CPageElement> element);

    int PageCount() const { return m_pageCount; }
    // Held to 1 .. pad::kMaxPageCount.
    void SetPageCount(int count);

    // The element's entry; empty for a text line without text and an unknown kind.
    static std::string FormatElement(const CPageElement& element);
    // The page-count line and every entry, or (selectedOnly) the selected entries alone.
    std::string FormatText(bool selectedOnly) const;
    // Writes the whole text with CR LF line ends, replacing the file (through a
    // temp file) or appending to it; 1 when written, 0 when it could not be.
    int SaveToFile(QWidget* owner, const std::string& path, bool append) const;
    // Appends the elements of the file's pad page text and fixes the page count;
    // other lines of the file are skipped. An empty path returns 0; a file that
    // cannot be read shows "Could not open the Project File" and returns 0.
    int LoadFromFile(QWidget* owner, const std::string& path);
    // Appends the elements the text describes, moved by (dx, dy) and pageOffset
    // pages, with their selected field set to `selected`. pageCount, when given,
    // receives the last page-count line's value (0 without one).
    void ParseText(std::string_view text, int* pageCount, int dx, int dy, int pageOffset, int selected);
    // Reads a whole pad page text into an emptied list: its elements and its
    // page count (the larger of the page-count line and the highest page).
    void SetFromText(std::string_view text);

    void RemoveAllElements();
    void DeleteSelected();
    void MoveSelected(int dx, int dy);
    void SelectInRect(int page, const SPageRect& rect);
    void DeletePage(int page);
    void InsertPageAfter(int page);
    // The highest page of any element, 1 for an empty list.
    int GetHighestPage() const;

private:
    ElementList m_elements;
    int m_pageCount = 1;
};
