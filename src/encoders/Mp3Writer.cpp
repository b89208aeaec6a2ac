/*
 * Encodes blocks of samples with LAME and appends the MP3 data to the stream taken from the base
 * class. The write hooks split their input into blocks, and Put checks LAME's result and writes
 * its bytes from the shared buffer m_mp3. DoFinish has to come last: it drains LAME, then returns
 * to the start of the file to fill in the information frame.
 */
#include "encoders/Mp3Writer.h"

#include <lame/lame.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vl4::encode {

namespace {
// LAME's worst case for n frames is 1.25 n + 7200 bytes; blocks stay below this.
constexpr std::size_t kBlockFrames = 65536;
}  // namespace

Mp3Writer::~Mp3Writer() { Close(); }

// Each pointer is cleared once released, so a DoAbort followed by the destructor, or a DoOpen that
// failed halfway, releases nothing twice.
void Mp3Writer::Close() {
    if (m_lame) lame_close(m_lame);
    m_lame = nullptr;
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

std::string Mp3Writer::CannotCreateText() const {
    return "Could not start the encoder.  Error code was " + std::to_string(kErrorCreate) + " (file in use)";
}

bool Mp3Writer::DoOpen(const std::string&) {
    m_file = TakeTempStream();
    if (!m_file) return Fail(kErrorCreate, CannotCreateText());
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 18);
    const int outRate = m_settings.sampleRate > 0 ? m_settings.sampleRate : SampleRate();
    // The channel count can be reduced but not raised: stereo input with 1 chosen gives mono,
    // while mono input with 2 chosen stays mono.
    const int outChannels = std::min(m_settings.channels > 0 ? m_settings.channels : Channels(), Channels());
    m_lame = lame_init();
    bool ok = m_lame != nullptr;
    if (ok) {
        lame_set_in_samplerate(m_lame, SampleRate());
        lame_set_num_channels(m_lame, Channels());
        lame_set_out_samplerate(m_lame, outRate);
        lame_set_mode(m_lame, outChannels == 1 ? MONO : JOINT_STEREO);
        lame_set_VBR(m_lame, vbr_off);
        lame_set_brate(m_lame, m_settings.kbps);
        lame_set_bWriteVbrTag(m_lame, 1);
        // LAME may settle on another output rate than the one asked for. That counts as a failure,
        // so the output has the chosen rate or is not made.
        ok = lame_init_params(m_lame) >= 0 && lame_get_out_samplerate(m_lame) == outRate;
    }
    if (!ok) {
        return Fail(kErrorNotAvailable,
                    "Could not start the encoder.  Error code was " + std::to_string(kErrorNotAvailable) +
                        " - format not available.\n\nPossible solutions:\n\n1) Choose a Sample Rate that is the "
                        "same as the original (" +
                        RateText(SampleRate()) +
                        "Hz)\n2) Convert the open file to the desired Sample Rate before Exporting, using Edit -> "
                        "Change Sample Rate To -> ...");
    }
    return true;
}

// Takes a LAME return value: negative is an error, zero means that LAME kept the samples for a
// later frame, and a positive value is the number of bytes waiting in m_mp3.
bool Mp3Writer::Put(int encoded) {
    if (encoded < 0) return Fail(kErrorEncoder, "The MP3 encoder failed (error " + std::to_string(encoded) + ").");
    if (encoded > 0 && std::fwrite(m_mp3.data(), 1, static_cast<std::size_t>(encoded), m_file) !=
                           static_cast<std::size_t>(encoded))
        return FailWrite(errno);
    return true;
}

bool Mp3Writer::DoWriteFloat(const float* samples, std::size_t frames) {
    const std::size_t channels = static_cast<std::size_t>(Channels());
    while (frames > 0) {
        const std::size_t n = std::min(frames, kBlockFrames);
        // A full block of 65536 frames needs 81920 + 7200 = 89120 bytes.
        m_mp3.resize(n * 5 / 4 + 7200);
        const int size = static_cast<int>(m_mp3.size());
        const int got = channels == 2
                            ? lame_encode_buffer_interleaved_ieee_float(m_lame, samples, static_cast<int>(n),
                                                                        m_mp3.data(), size)
                            : lame_encode_buffer_ieee_float(m_lame, samples, samples, static_cast<int>(n),
                                                            m_mp3.data(), size);
        if (!Put(got)) return false;
        samples += n * channels;
        frames -= n;
    }
    return true;
}

bool Mp3Writer::DoWritePcm16(const std::int16_t* samples, std::size_t frames) {
    const std::size_t channels = static_cast<std::size_t>(Channels());
    while (frames > 0) {
        const std::size_t n = std::min(frames, kBlockFrames);
        m_mp3.resize(n * 5 / 4 + 7200);
        const int size = static_cast<int>(m_mp3.size());
        short* pcm = const_cast<short*>(reinterpret_cast<const short*>(samples));  // LAME only reads
        const int got = channels == 2
                            ? lame_encode_buffer_interleaved(m_lame, pcm, static_cast<int>(n), m_mp3.data(), size)
                            : lame_encode_buffer(m_lame, pcm, pcm, static_cast<int>(n), m_mp3.data(), size);
        if (!Put(got)) return false;
        samples += n * channels;
        frames -= n;
    }
    return true;
}

bool Mp3Writer::DoFinish() {
    m_mp3.resize(7200 * 2);
    // The samples that LAME still holds come out here and have to be in the file before the seek
    // below.
    if (!Put(lame_encode_flush(m_lame, m_mp3.data(), static_cast<int>(m_mp3.size())))) return false;
    // The information frame at the start now carries the length and the delays.
    m_mp3.resize(4096);
    const std::size_t tag = lame_get_lametag_frame(m_lame, m_mp3.data(), m_mp3.size());
    // Zero means that there is no frame to write. A value above the buffer size is the room LAME
    // would need, with nothing usable in the buffer.
    if (tag > 0 && tag <= m_mp3.size()) {
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0) return FailWrite(errno);
        if (!Put(static_cast<int>(tag))) return false;
    }
    if (!SyncBeforeFinish(m_file)) return FailWrite(errno);
    std::FILE* f = m_file;
    // Cleared before the close, because a stream must not be closed again even when fclose fails.
    m_file = nullptr;
    if (std::fclose(f) != 0) return FailWrite(errno);
    lame_close(m_lame);
    m_lame = nullptr;
    return true;
}

void Mp3Writer::DoAbort() { Close(); }

}  // namespace vl4::encode
