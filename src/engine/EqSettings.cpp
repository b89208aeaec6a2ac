/*
 * Owns an optional block of 64 floats and copies, compares, edits and converts it to text and
 * back. Init and copy assignment allocate the block without throwing, so a failed allocation
 * leaves a holder without values, and the methods that touch the values test the pointer first.
 * Kind, count and size are plain numbers beside the block and can stay set when it is gone.
 */
#include "engine/EqSettings.h"

#include <algorithm>
#include <cmath>

#include "common/Tokenizer.h"
#include "engine/NumberText.h"

#include <cstring>
#include <new>

CEqSettings::CEqSettings(const CEqSettings& other) { *this = other; }

CEqSettings& CEqSettings::operator=(const CEqSettings& other) {
    if (this == &other) return *this;
    Free();
    m_kind = other.m_kind;
    m_count = other.m_count;
    m_size = other.m_size;
    if (other.m_values) {
        m_values.reset(new (std::nothrow) float[kValueCount]);
        if (m_values) std::memcpy(m_values.get(), other.m_values.get(), kByteSize);
    }
    return *this;
}

CEqSettings::CEqSettings(CEqSettings&& other) noexcept
    : m_values(std::move(other.m_values)), m_kind(other.m_kind), m_count(other.m_count), m_size(other.m_size) {}

CEqSettings& CEqSettings::operator=(CEqSettings&& other) noexcept {
    if (this == &other) return *this;
    m_values = std::move(other.m_values);
    m_kind = other.m_kind;
    m_count = other.m_count;
    m_size = other.m_size;
    return *this;
}

void CEqSettings::Init(int kind) {
    // A held block wins over the new kind, so CopyFrom into a holder with values takes the other's
    // values but not its kind.
    if (m_values) return;
    m_kind = kind;
    m_count = kBandCount;
    m_size = kByteSize;
    m_values.reset(new (std::nothrow) float[kValueCount]());
}

void CEqSettings::CopyFrom(const CEqSettings* other) {
    if (other && other->m_values) {
        if (other == this) return;
        Init(other->m_kind);
        if (m_values) std::memcpy(m_values.get(), other->m_values.get(), kByteSize);
        return;
    }
    if (m_values) std::memset(m_values.get(), 0, kByteSize);
}

int CEqSettings::IsEqual(const CEqSettings* other) const {
    if (!other) return 0;
    if (!m_values || !other->m_values) return (!m_values && !other->m_values) ? 1 : 0;
    return std::memcmp(m_values.get(), other->m_values.get(), kByteSize) == 0 ? 1 : 0;
}

void CEqSettings::FromText(std::string_view text) {
    if (!m_values) return;
    CStringTokens tokens(text, ' ');
    // The count is tested before the first write, so a text that is too short or too long cannot
    // leave a half-changed setting.
    if (tokens.Count() != static_cast<std::size_t>(kValueCount)) return;
    for (int i = 0; i < kValueCount; ++i) {
        // Files come from anywhere: a gain beyond the sliders' range would blow up the filters.
        const double v = vl4::ParseDouble(tokens.Token(static_cast<std::size_t>(i)));
        // std::clamp would let a NaN through, hence the separate test.
        m_values[i] = std::isnan(v) ? 0.0f : static_cast<float>(std::clamp<double>(v, kLowestDb, kHighestDb));
    }
}

std::string CEqSettings::ToText() const {
    if (!m_values) return "- NULL -";
    std::string text;
    // Seven characters hold the widest value in range with its blank, as in "-60.00 "; a longer
    // one only makes the string grow.
    text.reserve(kValueCount * 7);
    for (int i = 0; i < kValueCount; ++i) {
        if (i > 0) text += ' ';
        vl4::AppendFixed(text, m_values[i], 2);
    }
    return text;
}

void CEqSettings::Free() { m_values.reset(); }

float CEqSettings::Get(int i) const {
    if (!m_values || i < 0 || i >= kValueCount) return 0.0f;
    return m_values[i];
}

void CEqSettings::Set(int i, float value) {
    if (!m_values || i < 0 || i >= kValueCount) return;
    m_values[i] = value;
}
