/*
 * Feeds PCM audio through a pipe to an encoder process that writes the temporary file itself.
 * DoOpen starts the process, a thread that collects what it prints, and the WAV header; each later
 * block passes through Send. A refused write or a bad exit status ends in EncoderFailed, which
 * builds the message from the exit code and the last printed line. The encoder must be ending or
 * ended before the reader thread is joined, since that thread reads until the output closes.
 */
#include "encoders/AacPipeWriter.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <sstream>

namespace vl4::encode {

namespace {

constexpr std::size_t kKeptOutput = 2048;

void Le16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
// Lowest byte first whatever the host's byte order, as WAV requires: 44100 is 0xAC44 and is stored
// as 44 AC 00 00.
void Le32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The last non-empty line of the encoder's output (progress lines end in CR).
std::string LastLine(const std::string& text) {
    std::string line, last;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty()) last = line;
            line.clear();
        } else {
            line += c;
        }
    }
    // Text after the last line end wins over the last complete line: "10%\r20%\rfailed" gives
    // "failed". The empty line between CR and LF never replaces a line already found.
    return line.empty() ? last : line;
}

}  // namespace

std::vector<std::string> AacEncoderArguments(const AacSettings& settings, const std::string& output) {
    std::vector<std::string> argv{settings.encoderPath};
    std::istringstream words(settings.options);
    // Options are split at white space and quotes mean nothing, so one option value can't contain
    // a space. The output path is added whole and may.
    for (std::string word; words >> word;) argv.push_back(word);
    if (settings.mp4Container) argv.push_back("-w");
    argv.push_back("-o");
    argv.push_back(output);
    argv.push_back("-");
    return argv;
}

// Needed here because the base destructor can no longer reach this class's DoAbort, and a reader
// thread still joinable would end the program.
AacPipeWriter::~AacPipeWriter() { DoAbort(); }

std::string AacPipeWriter::CannotCreateText() const {
    return "Could not start the AAC encoder.  Error code was " + std::to_string(kErrorCreate) + " (file in use)";
}

bool AacPipeWriter::DoOpen(const std::string& temp) {
    vl4::sys::ProcessOptions options;
    options.input = vl4::sys::ProcessOptions::Input::Pipe;
    options.output = vl4::sys::ProcessOptions::Output::Merged;
    struct stat st {};
    if (m_settings.encoderPath.empty() || ::stat(m_settings.encoderPath.c_str(), &st) != 0 ||
        !m_child.Start(AacEncoderArguments(m_settings, temp), options)) {
        return Fail(kErrorFileOpen,
                    "Could not start the AAC encoder.  Error code was " + std::to_string(kErrorFileOpen));
    }
    // The output has to be drained while audio is being sent. An encoder blocked on a full output
    // pipe would stop reading its input, and the write on this side would then block as well.
    m_reader = std::thread([this] {
        char buffer[512];
        long n;
        while ((n = m_child.Read(buffer, sizeof buffer)) > 0) {
            std::lock_guard<std::mutex> lock(m_outputMutex);
            m_output.append(buffer, static_cast<std::size_t>(n));
            // Cut only at twice the limit, so that not every read moves the text: past 4096 bytes
            // the last 2048 are kept, enough for the final message.
            if (m_output.size() > 2 * kKeptOutput) m_output.erase(0, m_output.size() - kKeptOutput);
        }
    });
    // A stream's header: its sizes are unknown, so they are the largest there are.
    const unsigned channels = static_cast<unsigned>(Channels());
    const std::uint32_t rate = static_cast<std::uint32_t>(SampleRate());
    unsigned char h[44] = {};
    std::memcpy(h, "RIFF", 4);
    Le32(h + 4, 0xFFFFFFFFu);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    Le32(h + 16, 16);
    Le16(h + 20, 1);
    Le16(h + 22, channels);
    Le32(h + 24, rate);
    // Bytes per second: stereo at 44100 Hz gives 2 * 2 * 44100 = 176400, with 4 bytes to a frame
    // in the next field.
    Le32(h + 28, channels * 2 * rate);
    Le16(h + 32, channels * 2);
    Le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Le32(h + 40, 0xFFFFFFFFu);
    return Send(h, sizeof h);
}

bool AacPipeWriter::EncoderFailed() {
    // It no longer reads its input: it has ended, or is about to.
    if (!m_child.WaitFor(5000)) m_child.Terminate(1000);
    // Joined before the text is read, so that the encoder's last words, often the reason for the
    // failure, are in m_output.
    StopReader();
    const int code = m_child.ExitCode();
    std::string message = "The AAC encoder stopped with error code " + std::to_string(code) +
                          " before the output file was complete.";
    std::string last;
    {
        std::lock_guard<std::mutex> lock(m_outputMutex);
        last = LastLine(m_output);
    }
    if (!last.empty()) message += "\n\n" + last;
    return Fail(kErrorEncoder, message);
}

bool AacPipeWriter::Send(const void* data, std::size_t bytes) {
    if (!m_child.Write(data, bytes)) return EncoderFailed();
    return true;
}

bool AacPipeWriter::DoWritePcm16(const std::int16_t* samples, std::size_t frames) {
    const std::size_t count = frames * static_cast<std::size_t>(Channels());
    if constexpr (std::endian::native != std::endian::little) {
        // WAV samples are little-endian, so a big-endian host swaps each one: 0x1234 becomes
        // 0x3412. The caller's buffer is const, hence the copy, which has to live until Send
        // returns.
        m_pcm.assign(samples, samples + count);
        for (auto& s : m_pcm)
            s = static_cast<std::int16_t>((static_cast<std::uint16_t>(s) >> 8) | (static_cast<std::uint16_t>(s) << 8));
        samples = m_pcm.data();
    }
    return Send(samples, count * 2);
}

bool AacPipeWriter::DoWriteFloat(const float* samples, std::size_t frames) {
    const std::size_t count = frames * static_cast<std::size_t>(Channels());
    std::vector<std::int16_t> pcm(count);
    for (std::size_t i = 0; i < count; ++i) pcm[i] = FloatToPcm16(samples[i]);
    return DoWritePcm16(pcm.data(), frames);
}

bool AacPipeWriter::DoFinish() {
    // Closing the input tells the encoder that the audio is complete. Without it the encoder would
    // wait for more, and the join below would never return.
    m_child.CloseInput();
    StopReader();
    const int code = m_child.Wait();
    if (code != 0) return EncoderFailed();
    // An exit status of 0 is not enough: a missing or empty file also fails, before
    // AudioWriter::Finish can move it over the target.
    struct stat st {};
    if (::stat(TempPath().c_str(), &st) != 0 || st.st_size == 0)
        return Fail(kErrorEncoder, "The AAC encoder ended without writing the output file.");
    return true;
}

void AacPipeWriter::StopReader() {
    if (m_reader.joinable()) m_reader.join();
}

void AacPipeWriter::DoAbort() {
    // A negative exit code is taken to mean that the process has not ended yet. It is stopped
    // before the join, which could otherwise wait on a live encoder. Discard and the destructor
    // may both come here, so every step has to bear being repeated.
    if (m_child.Started() && m_child.ExitCode() < 0) {
        m_child.CloseInput();
        m_child.Terminate(1000);
    }
    StopReader();
    RemoveEncoderTemps();
}

void AacPipeWriter::RemoveEncoderTemps() {
    // An encoder that writes beside its output under a hidden name marked with
    // its pid (".<output>.part<pid>-", as vl4-aacenc does) and was killed
    // outright, or ended before it could clean up, leaves that file: it goes
    // with our own output.
    if (!m_child.Started() || TempPath().empty()) return;
    const std::size_t slash = TempPath().rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : TempPath().substr(0, slash);
    // The temporary name has a leading dot of its own, so the prefix starts with two: for
    // ".song.part12-abc123.m4a" and encoder pid 345 it is "..song.part12-abc123.m4a.part345-".
    const std::string prefix = "." + TempPath().substr(slash == std::string::npos ? 0 : slash + 1) + ".part" +
                               std::to_string(m_child.Pid()) + "-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir))
        if (std::string(entry->d_name).rfind(prefix, 0) == 0) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::closedir(dir);
}

}  // namespace vl4::encode
