#include "engine/EqSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>

#include "common/Tokenizer.h"

namespace {
// Numbers are written and read in the C locale whatever the process locale is.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}
}  // namespace

CEqSettings::CEqSettings(const CEqSettings& other) {
    if (other.m_values) CopyFrom(&other);
    else {
        m_kind = other.m_kind;
        m_count = other.m_count;
        m_size = other.m_size;
    }
}

CEqSettings& CEqSettings::operator=(const CEqSettings& other) {
    if (this == &other) return *this;
    if (other.m_values) CopyFrom(&other);
    else Free();
    return *this;
}

void CEqSettings::Init(int kind) {
    if (m_values) return;
    m_kind = kind;
    m_count = kBandCount;
    m_size = kByteSize;
    m_values = new (std::nothrow) float[kValueCount]();
}

void CEqSettings::CopyFrom(const CEqSettings* other) {
    if (!other) {
        if (m_values) std::memset(m_values, 0, kByteSize);
        return;
    }
    if (!other->m_values) {
        // Nothing to copy from: a holder without values reads as all zero.
        if (m_values) std::memset(m_values, 0, kByteSize);
        return;
    }
    Init(other->m_kind);
    if (m_values) std::memcpy(m_values, other->m_values, kByteSize);
}

int CEqSettings::IsEqual(const CEqSettings* other) const {
    if (!other || !other->m_values || !m_values) return 0;
    return std::memcmp(m_values, other->m_values, kByteSize) == 0 ? 1 : 0;
}

void CEqSettings::FromText(std::string_view text) {
    if (!m_values) return;
    CStringTokens tokens(text, ' ');
    if (tokens.Count() != static_cast<std::size_t>(kValueCount)) return;
    for (int i = 0; i < kValueCount; ++i) {
        m_values[i] = static_cast<float>(strtod_l(tokens.Token(i).c_str(), nullptr, CLocale()));
    }
}

std::string CEqSettings::ToText() const {
    if (!m_values) return "- NULL -";
    std::string out;
    out.reserve(kValueCount * 8);
    locale_t old = uselocale(CLocale());
    char buf[64];
    for (int i = 0; i < kValueCount; ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%.2f" : " %.2f", static_cast<double>(m_values[i]));
        out += buf;
    }
    uselocale(old);
    return out;
}

void CEqSettings::Free() {
    delete[] m_values;
    m_values = nullptr;
}
