/*
 * Computes sine samples, writes them to sound files with libsndfile and turns such files into
 * compressed ones by running ffmpeg. The WAV writer is one case of the general libsndfile writer,
 * and encoding joins the input file and the codec options into one ffmpeg run. The functions share
 * no state, and the file writers and encoders report the outcome as a bool.
 */
#include "AudioFixtures.h"

#include <QProcess>
#include <QStringList>

#include <sndfile.h>

#include <cmath>
#include <filesystem>

namespace vl4::test {

std::vector<std::int16_t> Tone16(int rate, int channels, double seconds, double freq, double amplitude)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<std::int16_t> s(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[f * channels + c] = static_cast<std::int16_t>(
                std::lrint(amplitude * 32767.0 * std::sin(2.0 * M_PI * freq * (c + 1) * f / rate)));
    return s;
}

bool WriteSndfile(const std::string& path, int major, int rate, int channels, const std::vector<std::int16_t>& s)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    int sub = SF_FORMAT_PCM_16;
    // PCM_16 is not a valid subformat for an Ogg container, so this case switches to Vorbis.
    if (major == SF_FORMAT_OGG) sub = SF_FORMAT_VORBIS;
    info.format = major | sub;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const sf_count_t frames = static_cast<sf_count_t>(s.size() / channels);
    // An empty vector skips the write, yet leaves a file with a header and counts as success,
    // since 0 == 0.
    const sf_count_t n = frames > 0 ? sf_writef_short(f, s.data(), frames) : 0;
    sf_close(f);
    return n == frames;
}

bool WriteWav16(const std::string& path, int rate, int channels, const std::vector<std::int16_t>& s)
{
    return WriteSndfile(path, SF_FORMAT_WAV, rate, channels, s);
}

bool RunFfmpeg(const std::vector<std::string>& args, const std::string& output)
{
    // With -y ffmpeg replaces an existing output instead of asking.
    QStringList list{"-hide_banner", "-loglevel", "error", "-y"};
    for (const auto& a : args) list << QString::fromStdString(a);
    list << QString::fromStdString(output);
    QProcess p;
    p.start("ffmpeg", list);
    if (!p.waitForFinished(60000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && std::filesystem::exists(output);
}

bool Encode(const std::string& wav, const std::string& out, const std::vector<std::string>& codecArgs)
{
    std::vector<std::string> args{"-i", wav};
    args.insert(args.end(), codecArgs.begin(), codecArgs.end());
    return RunFfmpeg(args, out);
}

}  // namespace vl4::test
