#pragma once
// The list of media that the capture engines found, without a window: small
// files and repeats are dropped, the rest numbered and time-stamped; the newest
// 25 are kept and shown newest first. The window shows Rows() and forwards its
// buttons here.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct SSniffedItem {
    int id = 0;
    std::string timeSniffed;  // "%I:%M:%S %p", local time
    std::string address;      // with "http://"
    std::int64_t size = 0;
    std::string type;
    int videoSite = 0;
    int state = 0;  // 0 listed, 1 downloading, 2 downloaded; also the row's icon
};

struct SSniffedRow {
    std::string when;  // "%d. %s": id and time sniffed
    std::string type;
    std::string size;  // "%.2f MB"
    int icon = 0;
};

class CSnifferQueue {
public:
    static constexpr int kMaxItems = 25;
    static constexpr std::int64_t kMinSize = 100000;

    CSnifferQueue();
    ~CSnifferQueue();

    // A reported medium (address with "http://", the length and type texts as reported).
    void AddItem(const std::string& address, const std::string& lengthText, const std::string& typeText);
    void RemoveItem(int index);
    int FindByUrl(const std::string& address) const;
    int FindBySize(std::int64_t size) const;
    void SetState(int index, int state);

    int Count() const { return m_count; }
    const SSniffedItem& Item(int index) const { return m_items[static_cast<std::size_t>(index)]; }
    // Newest first: row r shows item Count() - 1 - r.
    std::vector<SSniffedRow> Rows() const;
    int ItemOfRow(int row) const { return m_count - 1 - row; }

    // Told after every change of the rows (the window rebuilds its list, selects
    // the first row and enables its buttons when there is one).
    std::function<void()> onRowsChanged;
    // Told when one item's state changed.
    std::function<void(int index)> onStateChanged;
    // The local time of an addition (replaceable by tests).
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };

    // The size in a length text: leading blanks, a sign and digits; 0 without digits.
    static std::int64_t ParseSize(const std::string& lengthText);
    // The type without "x-" and cut before a line end standing after its first character.
    static std::string CleanType(std::string type);

private:
    std::vector<SSniffedItem> m_items;
    int m_count = 0;
};
