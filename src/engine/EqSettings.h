#pragma once
// One equaliser setting: the gains in dB of the two-channel, 31-band equaliser
// with its two preamps. Layout of the 64 floats:
//   0        preamp of the left (first) channel
//   1        preamp of the right (second) channel
//   2 + i    band i of the left channel, i = 0..30, lowest band first
//   33 + i   band i of the right channel
// Text form: the 64 values with two decimals ("%.2f", always a decimal point)
// separated by single blanks; a holder without values is "- NULL -".
#include <memory>
#include <string>
#include <string_view>

class CEqSettings {
public:
    static constexpr int kKindEq = 2;       // the kind used by the equaliser of this program
    static constexpr int kBandCount = 31;   // bands per channel
    static constexpr int kValueCount = 64;  // 2 preamps + 2 x 31 bands
    static constexpr int kByteSize = 256;   // kValueCount floats

    // The range of every value (dB), as the equaliser's sliders have it.
    static constexpr float kLowestDb = -60.0f;
    static constexpr float kHighestDb = 30.0f;

    static constexpr int kPreampLeft = 0;
    static constexpr int kPreampRight = 1;
    static constexpr int LeftBand(int i) { return 2 + i; }
    static constexpr int RightBand(int i) { return 33 + i; }

    CEqSettings() = default;
    ~CEqSettings() { Free(); }
    // Copies hold their own block (kind, count, size and the values, or no values).
    CEqSettings(const CEqSettings& other);
    CEqSettings& operator=(const CEqSettings& other);
    CEqSettings(CEqSettings&& other) noexcept;
    CEqSettings& operator=(CEqSettings&& other) noexcept;

    // When no values are held: sets kind, count 31, size 256 and allocates 64 zeros.
    // When values are held nothing changes.
    void Init(int kind);
    // With a holder that has values: Init with its kind, then copy its 64 values.
    // With none (or a holder without values): the held values become 0 (nothing when none are held).
    void CopyFrom(const CEqSettings* other);
    // 1 when both hold values that are equal byte for byte (0.0 and -0.0 differ) or when
    // neither holds values; 0 when they differ, when only one holds values, or with no holder.
    int IsEqual(const CEqSettings* other) const;
    // Reads the text form. Only a text of exactly 64 blank-separated tokens changes the
    // values (a token that is no number gives 0.0, one out of range the nearer end of
    // it); anything else leaves them as they were.
    // Needs held values (Init first); without them nothing happens.
    void FromText(std::string_view text);
    std::string ToText() const;
    // Releases the values; kind, count and size keep their numbers.
    void Free();

    bool HasValues() const { return m_values != nullptr; }
    int Kind() const { return m_kind; }
    int Count() const { return m_count; }
    int Size() const { return m_size; }
    // The 64 values, or nullptr when none are held.
    float* Values() { return m_values.get(); }
    const float* Values() const { return m_values.get(); }
    // Value i (0..63); 0.0 when no values are held or i is out of range.
    float Get(int i) const;
    // Sets value i when values are held and i is in range.
    void Set(int i, float value);

private:
    std::unique_ptr<float[]> m_values;
    int m_kind = 0;
    int m_count = 0;
    int m_size = 0;
};
