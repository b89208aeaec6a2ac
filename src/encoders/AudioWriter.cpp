/*
 * Carries an output from Closed through Open to Done, so that the target path receives only a
 * finished file. Open creates a temporary file beside the target and lets the derived writer set
 * itself up; the write calls pass blocks on, and Finish renames the result into place. A failure
 * in any of these steps leads to Discard, which stops the derived writer and removes the temporary
 * file. The first error recorded is the one that is kept.
 */
#include "encoders/AudioWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/FileHelpers.h"

namespace vl4::encode {

namespace {

std::string LowerTail(const std::string& path, std::size_t n) {
    std::string tail = path.size() >= n ? path.substr(path.size() - n) : path;
    // Changes ASCII letters only, so the result does not depend on the locale.
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail;
}

// A new empty file beside `path` that keeps its extension (encoders choose their
// container by it): "<folder>/.<name>.part<pid>-XXXXXX.<ext>", open for writing
// as `fd`. Empty with errno on failure.
std::string MakeTempBeside(const std::string& path, int& fd) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string ext;
    const std::size_t dot = name.rfind('.');
    // A dot in first place belongs to a hidden name and starts no extension. "song.v2.mp3" splits
    // into "song.v2" and ".mp3".
    if (dot != std::string::npos && dot > 0) {
        ext = name.substr(dot);
        name.erase(dot);
    }
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::mt19937 gen(rd());
    // Both ends are included: 0 to 35 covers the 26 letters and 10 digits but not the terminating
    // zero.
    std::uniform_int_distribution<int> pick(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix) c = kChars[pick(gen)];
        std::string temp = folder + "/." + name + PartFileMark() + suffix + ext;
        fd = CreateExclusiveFile(temp);
        if (fd >= 0) return temp;
        // Only a name already taken is worth another try; any other error, such as a missing
        // folder, would come back each time.
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

}  // namespace

OutputFormat FormatForPath(const std::string& path) {
    const std::string tail = LowerTail(path, 4);
    if (tail == ".mp3") return OutputFormat::Mp3;
    if (tail == ".aac") return OutputFormat::Aac;
    if (tail == ".mp4" || tail == ".m4a") return OutputFormat::Mp4;
    if (tail == ".wma") return OutputFormat::Wma;
    return OutputFormat::Wav;
}

std::string RateText(int sampleRate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", sampleRate / 1000.0);
    std::string s = text;
    // 44100 gives "44,100", whether the locale printed a point or a comma.
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

AudioWriter::~AudioWriter() {
    // The derived part is already destroyed here and virtual calls no longer reach it, so a
    // derived writer must release its own resources in its own destructor.
    if (m_state == State::Open) Discard();
}

bool AudioWriter::Fail(int code, std::string message) {
    // The first failure is usually the cause and later ones its consequences, so later ones are
    // ignored. The code must not be 0, which stands for no error.
    if (m_errorCode == 0) {
        m_errorCode = code;
        m_error = std::move(message);
    }
    return false;
}

bool AudioWriter::FailWrite(int errorNumber) {
    // An error number of 0 would print as a success, so it is reported as a general I/O error.
    return Fail(kErrorWrite, "Can't write the output file:\n\n   " + m_path + "\n\n" +
                                 std::strerror(errorNumber ? errorNumber : EIO));
}

bool AudioWriter::Open(const std::string& path, int sampleRate, int channels) {
    if (m_state != State::Closed) return Fail(kErrorCreate, "The output is already open.");
    m_path = path;
    m_rate = sampleRate;
    m_channels = channels;
    m_temp = MakeTempBeside(path, m_tempFd);
    if (m_temp.empty()) {
        m_state = State::Done;
        return Fail(kErrorCreate, CannotCreateText());
    }
    m_state = State::Open;
    // Mono or stereo, 1000 to 384000 Hz, both ends included. The temporary file exists by now, so
    // a refusal has to go through Discard.
    if (channels < 1 || channels > 2 || sampleRate < 1000 || sampleRate > 384000) {
        Fail(kErrorNotAvailable, "The output format is not available.");
        Discard();
        return false;
    }
    const bool opened = DoOpen(m_temp);
    // Does nothing if DoOpen took the descriptor with TakeTempStream. A writer that uses only the
    // name, such as AacPipeWriter, has left it open.
    CloseTempDescriptor();
    if (!opened) {
        Discard();
        return false;
    }
    return true;
}

std::FILE* AudioWriter::TakeTempStream() {
    if (m_tempFd < 0) return nullptr;
    std::FILE* file = ::fdopen(m_tempFd, "wb");
    // The descriptor changes owner only on success; if fdopen fails, it stays here to be closed by
    // CloseTempDescriptor.
    if (file) m_tempFd = -1;
    return file;
}

void AudioWriter::CloseTempDescriptor() {
    if (m_tempFd >= 0) ::close(m_tempFd);
    m_tempFd = -1;
}

bool AudioWriter::WriteFloat(const float* samples, std::size_t frames) {
    if (m_state != State::Open || Failed()) return false;
    if (frames == 0) return true;
    // A failed block gives up the whole output at once. The state is then Done, so later writes
    // return false, and m_frames counts only accepted blocks.
    if (!DoWriteFloat(samples, frames)) {
        Discard();
        return false;
    }
    m_frames += frames;
    return true;
}

bool AudioWriter::WritePcm16(const std::int16_t* samples, std::size_t frames) {
    if (m_state != State::Open || Failed()) return false;
    if (frames == 0) return true;
    if (!DoWritePcm16(samples, frames)) {
        Discard();
        return false;
    }
    m_frames += frames;
    return true;
}

bool AudioWriter::SyncBeforeFinish(std::FILE* file) const {
    if (std::fflush(file) != 0) return false;
    struct stat st {};
    // The sync is paid for only when the rename will replace an existing file, which a crash could
    // otherwise exchange for one whose data never reached the disk.
    return ::lstat(m_path.c_str(), &st) != 0 || ::fsync(fileno(file)) == 0;
}

bool AudioWriter::Finish() {
    // A repeated call reports the earlier result again; a writer that was never opened gives
    // false.
    if (m_state != State::Open) return !Failed() && m_state == State::Done;
    bool ok = !Failed() && DoFinish();
    // The temporary file lies in the target's folder, so the rename replaces the target in one
    // step and readers see the old file or the complete new one.
    if (ok && std::rename(m_temp.c_str(), m_path.c_str()) != 0) ok = FailWrite(errno);
    if (!ok) {
        Discard();
        return false;
    }
    m_state = State::Done;
    return true;
}

void AudioWriter::Abort() {
    if (m_state == State::Open) Discard();
}

void AudioWriter::Discard() {
    CloseTempDescriptor();
    // The derived writer lets go of the file before it is removed; an encoder still running could
    // otherwise go on writing.
    DoAbort();
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_state = State::Done;
}

}  // namespace vl4::encode
