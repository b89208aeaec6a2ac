/*
 * Items sit in arrival order, oldest at index 0, and m_count is kept in step with the vector's
 * size by hand. AddItem parses the length, drops small or already listed media, appends the rest
 * and lets RemoveItem trim the oldest. Rows walks the same list backwards for display. Nothing
 * here takes a lock and callbacks run inside the changing call, so callers must serialise access.
 */
#include "capture/SnifferQueue.h"

#include <cstdio>

#include "capture/SnifferEngine.h"

namespace {
// The program's item counter: never reset, also when items go.
int g_sniffedItemCounter = 0;
}  // namespace

// One slot above the limit, because AddItem appends the 26th item before it removes the oldest.
CSnifferQueue::CSnifferQueue() { m_items.reserve(kMaxItems + 1); }

CSnifferQueue::~CSnifferQueue() { m_count = -1; }

std::int64_t CSnifferQueue::ParseSize(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Keeps v * 10 + 9 within range; the 0 returned falls below kMinSize, so AddItem drops the
        // item.
        if (v > (INT64_MAX - 9) / 10) return 0;  // a length no file has
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

std::string CSnifferQueue::CleanType(std::string type) {
    // Searches from the start after each cut, so "video/x-flv" becomes "video/flv" and a pair
    // joined by a cut goes too.
    for (std::size_t at; (at = type.find("x-")) != std::string::npos;) type.erase(at, 2);
    const std::size_t line = type.find("\r\n", 1);
    if (line != std::string::npos) type.erase(line);
    return type;
}

void CSnifferQueue::AddItem(const std::string& address, const std::string& lengthText, const std::string& typeText) {
    if (m_count < 0) return;
    const std::int64_t size = ParseSize(lengthText);
    if (size < kMinSize) return;
    // An equal size alone counts as a repeat, even under another address.
    if (FindByUrl(address) >= 0 || FindBySize(size) >= 0) return;
    SSniffedItem item;
    item.id = ++g_sniffedItemCounter;
    const std::time_t now = clock();
    std::tm local{};
    localtime_r(&now, &local);
    // Written by hand: strftime's AM/PM follows the user's locale, and is empty in many.
    char when[32];
    // Hours 0 and 12 both show as 12; 13 shows as 1.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    std::snprintf(when, sizeof when, "%02d:%02d:%02d %s", hour12, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    item.timeSniffed = when;
    item.address = address;
    item.size = size;
    item.type = CleanType(typeText);
    const std::size_t site = address.find(kVideoServiceDomain);
    item.videoSite = site != std::string::npos && site > 0 ? 1 : 0;
    m_items.push_back(std::move(item));
    ++m_count;
    // RemoveItem sends the notification itself, so each addition reports once.
    if (m_count > kMaxItems) RemoveItem(0);
    else if (onRowsChanged) onRowsChanged();
}

void CSnifferQueue::RemoveItem(int index) {
    if (m_count <= 0 || index < 0 || index >= m_count) return;
    // Later items move down one index, so indexes held from before no longer match.
    m_items.erase(m_items.begin() + index);
    --m_count;
    if (onRowsChanged) onRowsChanged();
}

int CSnifferQueue::FindByUrl(const std::string& address) const {
    for (int i = 0; i < m_count; ++i)
        if (m_items[static_cast<std::size_t>(i)].address == address) return i;
    return -1;
}

int CSnifferQueue::FindBySize(std::int64_t size) const {
    for (int i = 0; i < m_count; ++i)
        if (m_items[static_cast<std::size_t>(i)].size == size) return i;
    return -1;
}

void CSnifferQueue::SetState(int index, int state) {
    if (index < 0 || index >= m_count) return;
    m_items[static_cast<std::size_t>(index)].state = state;
    if (onStateChanged) onStateChanged(index);
}

std::vector<SSniffedRow> CSnifferQueue::Rows() const {
    std::vector<SSniffedRow> rows;
    for (int i = m_count - 1; i >= 0; --i) {
        const SSniffedItem& it = m_items[static_cast<std::size_t>(i)];
        SSniffedRow r;
        char text[64];
        std::snprintf(text, sizeof text, "%d. ", it.id);
        r.when = text + it.timeSniffed;
        r.type = it.type;
        // The smallest accepted size, 100000 bytes, shows as "0.10 MB".
        std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(it.size) / 1048576.0);
        r.size = text;
        r.icon = it.state;
        rows.push_back(std::move(r));
    }
    return rows;
}
