/*
 * Builds integer sample sets from a formula and moves them to and from sound files through
 * libsndfile. Integer samples pass through libsndfile's 32-bit int scale: writing shifts each
 * value up to the top bits and reading shifts it down by the same amount, so both sides must agree
 * on the format's bit depth. Float files skip that step and travel as doubles. Writers throw when
 * the file cannot be opened, while readers return an empty result.
 */
#include "WavFixtures.h"

#include <stdexcept>

namespace vl4::test {

namespace {

// Any subtype not listed counts as 16 bits, float included, so the integer paths suit PCM formats
// only.
int BitsOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        return 8;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 16;
    }
}

}  // namespace

Pcm MakePcm(int channels, std::int64_t frames, int salt)
{
    return MakePcmWith(channels, frames, [salt](std::int64_t f, int c) {
        // The + 1 keeps zero out: values run from 1 to 30000, which fits 16 bits but not 8. With
        // salt 0, frame 1 gives 8 on the left and -15 on the right.
        const int v = static_cast<int>((f * 7 + salt * 101) % 30000) + 1;
        return c == 0 ? v : -(static_cast<int>((f * 13 + salt * 37 + c) % 30000) + 1);
    });
}

Pcm MakePcmWith(int channels, std::int64_t frames, const std::function<int(std::int64_t, int)>& fn)
{
    Pcm p;
    p.channels = channels;
    p.s.resize(static_cast<std::size_t>(frames * channels));
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            p.s[static_cast<std::size_t>(f * channels + c)] = fn(f, c);
    return p;
}

void WritePcm(const std::string& path, const Pcm& pcm, int format)
{
    SF_INFO info{};
    info.samplerate = pcm.rate;
    info.channels = pcm.channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        throw std::runtime_error("cannot write fixture " + path);
    const int shift = 32 - BitsOf(format);
    std::vector<int> wide(pcm.s.size());
    // Shifting as unsigned avoids a left shift of a negative int. In 16-bit, -2 becomes -131072.
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<int>(static_cast<unsigned>(pcm.s[i]) << shift);
    sf_writef_int(f, wide.data(), pcm.Frames());
    sf_close(f);
}

Pcm ReadPcm(const std::string& path, SF_INFO* infoOut)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // Copied before the open is checked, so the caller's struct is filled on failure too.
    if (infoOut != nullptr)
        *infoOut = info;
    Pcm p;
    if (f == nullptr) {
        // Zero channels makes Frames() return 0 and marks a failed open.
        p.channels = 0;
        return p;
    }
    p.channels = info.channels;
    p.rate = info.samplerate;
    std::vector<int> wide(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_int(f, wide.data(), info.frames);
    sf_close(f);
    // A short read leaves only the frames that really arrived.
    wide.resize(static_cast<std::size_t>(got * info.channels));
    const int shift = 32 - BitsOf(info.format);
    p.s.resize(wide.size());
    // The right shift keeps the sign: -131072 >> 16 is -2 again.
    for (std::size_t i = 0; i < wide.size(); ++i)
        p.s[i] = wide[i] >> shift;
    return p;
}

void WriteFloatWav(const std::string& path, int channels, const std::vector<double>& samples, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = kWavFloat;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr)
        throw std::runtime_error("cannot write fixture " + path);
    // Counts whole frames, so 5 stereo samples write 2 frames; channels must not be 0.
    sf_writef_double(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

std::vector<double> ReadDoubles(const std::string& path, SF_INFO* infoOut)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (infoOut != nullptr)
        *infoOut = info;
    if (f == nullptr)
        return {};
    std::vector<double> s(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_double(f, s.data(), info.frames);
    sf_close(f);
    s.resize(static_cast<std::size_t>(got * info.channels));
    return s;
}

SF_INFO InfoOf(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return SF_INFO{};
    sf_close(f);
    return info;
}

}  // namespace vl4::test
