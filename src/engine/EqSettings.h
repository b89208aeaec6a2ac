#pragma once
// The value of one equaliser setting: two preamp gains and the 31 band gains
// of each of the two channels, 64 floats in dB, with its text form.
#include <string>
#include <string_view>

class CEqSettings {
public:
    static constexpr int kEqKind = 2;       // the 64-float equaliser of this system
    static constexpr int kValueCount = 64;
    static constexpr int kBandCount = 31;
    static constexpr int kByteSize = 256;

    CEqSettings() = default;
    CEqSettings(const CEqSettings& other);
    CEqSettings& operator=(const CEqSettings& other);
    ~CEqSettings() { Free(); }

    // Allocates zeroed values of that kind when none are held; else nothing.
    void Init(int kind);
    // Copies another holder (initialising this one to its kind); with none,
    // zeroes the held values.
    void CopyFrom(const CEqSettings* other);
    // 1 when both hold values whose 256 bytes are equal; 0 otherwise.
    int IsEqual(const CEqSettings* other) const;
    // Reads exactly 64 numbers separated by blanks; any other count leaves the
    // values unchanged. Requires held values.
    void FromText(std::string_view text);
    // "%.2f" values separated by single blanks, or "- NULL -" without values.
    std::string ToText() const;
    void Free();

    bool HasValues() const { return m_values != nullptr; }
    float* Values() { return m_values; }
    const float* Values() const { return m_values; }
    int Kind() const { return m_kind; }
    int Count() const { return m_count; }
    int Size() const { return m_size; }

private:
    float* m_values = nullptr;
    int m_kind = 0;
    int m_count = 0;
    int m_size = 0;
};
