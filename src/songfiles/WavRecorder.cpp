/*
 * Writes a 16-bit PCM WAV file while sound is still arriving, and builds the small texts that go
 * with it. Start makes a new file, writes a header that gives zero bytes of data, then starts the
 * device. From then on RecordProc appends each delivered block on the device's thread and passes
 * the outcome to the notify function. Stop ends the deliveries first, and only then measures the
 * file and writes the real sizes into the header. A nonzero recording handle marks the time
 * between the two, and most of the control methods test it first.
 */
#include "songfiles/WavRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "common/FileHelpers.h"

namespace {

// Starts at 1 because 0 stands for "no recording" in every test of the handle.
std::atomic<std::uint32_t> g_nextRecordingHandle{1};

// Lowest byte first, as WAV wants it, whatever the machine's own order: 44100 (0xAC44) becomes 44
// AC 00 00. The string must already hold the four bytes at `at`, since indexing doesn't make it
// grow.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// Writes all bytes unless the disk refuses; the count written.
std::size_t WriteAll(int fd, const char* data, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(fd, data + done, bytes - done);
        // A signal that interrupts the call before anything is written is no failure, so the same
        // bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// pwrite takes its own offset and leaves the file position alone, so the header can be patched
// without a seek. A short write goes on from at + done.
bool WriteAt(int fd, off_t at, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string RecordingFileName(const std::string& tempFolder, const std::tm& utc, int milliseconds, long owner) {
    char name[96];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. The fixed digit counts
    // make names from one process sort by time.
    std::snprintf(name, sizeof name, "VLRecording%04d%02d%02d_%02d%02d%02d.%03d.part%ld-.wav", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, milliseconds, owner);
    return tempFolder + "/" + name;
}

bool IsRecordingTake(const std::string& path, const std::string& tempFolder) {
    static const std::string kStem = "VLRecording", kExtension = ".wav";
    const std::string name = GetFileTitlePart(path, true);
    // The length test comes first because the last comparison subtracts the extension's length
    // from the name's. It also asks for at least one character between stem and extension: 11 + 4
    // = 15, so 16 or more. A "-2" added by Start sits before ".wav" and still passes.
    return name.size() > kStem.size() + kExtension.size() && name.compare(0, kStem.size(), kStem) == 0 &&
           name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0 &&
           IsSameFile(GetFolderPart(path), tempFolder);
}

std::string NewRecordingFileName(const std::string& tempFolder) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    gmtime_r(&t, &utc);
    // Two calls within one millisecond give the same name; Start settles that by adding a number.
    return RecordingFileName(tempFolder, utc, ms, static_cast<long>(::getpid()));
}

// Worked through for 3725.48: whole is 3725, hours 1, minutes 125 / 60 = 2, secs 3725 % 60 = 5 and
// tenths 4, which gives "1:02:05.4".
std::string RecordTimeText(double seconds) {
    const int whole = static_cast<int>(seconds);
    const int hours = whole / 3600;
    const int minutes = static_cast<int>(seconds - hours * 3600) / 60;
    const int secs = whole % 60;
    const int tenths = static_cast<int>((seconds - whole) * 1000) / 100;
    char text[48];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%d", hours, minutes, secs, tenths);
    return text;
}

std::string RecordAttributesText(int rate, int channels) {
    char text[48];
    std::snprintf(text, sizeof text, "%d Hz, 16 B, %s", rate, channels == 2 ? "S" : "M");
    return text;
}

std::string PcmWavHeader(int rate, int channels, std::uint32_t dataBytes) {
    // The zero bytes are added as counted strings, because a literal would end at its first zero.
    // The parts add up to 4 + 4 + 8 + 20 + 4 + 4 = 44 bytes, and the offsets below rely on that
    // layout.
    std::string h = std::string("RIFF") + std::string(4, '\0') + "WAVEfmt " + std::string(20, '\0') + "data" +
                    std::string(4, '\0');
    const std::uint16_t align = static_cast<std::uint16_t>(channels * 16 / 8);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the samples. The sum has to
    // fit 32 bits, which Stop ensures by its cap on the data.
    Put32(h, 4, dataBytes + 36);
    Put32(h, 16, 16);
    Put16(h, 20, 1);
    Put16(h, 22, static_cast<std::uint16_t>(channels));
    Put32(h, 24, static_cast<std::uint32_t>(rate));
    // For 44100 Hz stereo, align is 4 and this is 176400 bytes per second.
    Put32(h, 28, static_cast<std::uint32_t>(rate) * align);
    Put16(h, 32, align);
    Put16(h, 34, 16);
    Put32(h, 40, dataBytes);
    return h;
}

CWavRecorder::CWavRecorder(std::string path, std::unique_ptr<vl4::audio::CaptureDevice> device)
    : filePath(std::move(path)), m_device(std::move(device)) {}

CWavRecorder::~CWavRecorder() { Stop(); }

int CWavRecorder::Start(QObject* ownerWindow, int rate, int channels, NotifyFn notifyFn) {
    if (recording != 0) return 0;
    if (!m_device) m_device = vl4::audio::CreateSdlCaptureDevice();
    // The temp folder is shared: the recording is always a new file, never
    // a name (or a link) someone left there; a taken name gets a number.
    std::string path = filePath;
    outFile = CreateExclusiveFile(path, 0644);
    const std::size_t dot = filePath.rfind('.');
    // A dot counts only inside the last path part and not as its first character: "/tmp.d/take"
    // and "/tmp/.wav" both have no extension here. Without a slash, rfind gives npos, and adding 1
    // wraps it to 0, so the test still works.
    const bool hasExtension = dot != std::string::npos && dot > filePath.rfind('/') + 1;
    const std::string stem = hasExtension ? filePath.substr(0, dot) : filePath;
    const std::string extension = hasExtension ? filePath.substr(dot) : std::string();
    // Only a taken name leads to another try; any other error ends the loop at once, and so does
    // the number 999.
    for (int n = 2; outFile < 0 && errno == EEXIST && n < 1000; ++n) {
        path = stem + "-" + std::to_string(n) + extension;
        outFile = CreateExclusiveFile(path, 0644);
    }
    if (outFile < 0) return 0;
    filePath = path;
    owner = ownerWindow;
    notify = notifyFn;
    m_rate = rate;
    m_channels = channels;
    m_writeFailed = false;
    const std::string header = PcmWavHeader(rate, channels, 0);
    const std::uint32_t handle = g_nextRecordingHandle.fetch_add(1);
    bool ok = WriteAll(outFile, header.data(), header.size()) == header.size();
    if (ok) {
        // Set before the device starts, because a block may arrive on the delivery thread before
        // Start returns, and RecordProc passes this handle on. RecorderNotifyCallback would drop a
        // notice with handle 0.
        recording = handle;
        ok = m_device->Start(rate, channels, [this](const std::int16_t* s, std::size_t bytes) {
                 return RecordProc(s, bytes);
             }) == vl4::audio::AudioError::Ok;
    }
    if (!ok) {
        // Undoes the steps so far, so a failed start leaves neither a handle, an open file nor a
        // file with only a header.
        recording = 0;
        ::close(outFile);
        outFile = -1;
        std::remove(filePath.c_str());
        return 0;
    }
    return 1;
}

// Runs on the delivery thread. A short write is reported once with 1; later blocks return at the
// top without a write or a notice.
bool CWavRecorder::RecordProc(const std::int16_t* samples, std::size_t bytes) {
    if (m_writeFailed) return false;
    const int shortWrite = WriteAll(outFile, reinterpret_cast<const char*>(samples), bytes) < bytes ? 1 : 0;
    if (shortWrite) m_writeFailed = true;
    if (notify) notify(owner, recording, shortWrite);
    // After a short write the device delivers nothing more.
    return shortWrite == 0;
}

// Also called by the destructor; a second call finds the handle at 0 and does nothing.
void CWavRecorder::Stop() {
    if (recording == 0) return;
    // No block arrives once the device has stopped.
    m_device->Stop();
    // Cleared only after the device has stopped, since a last block may still read the handle and
    // write to outFile.
    recording = 0;
    struct stat st {};
    if (::fstat(outFile, &st) == 0 && st.st_size >= 44) {
        const std::uint64_t frameBytes = static_cast<std::uint64_t>(m_channels) * 2;
        std::uint64_t data = static_cast<std::uint64_t>(st.st_size) - 44;
        // Stereo example: a file of 1047 bytes has 1003 of data, 3 past the last whole frame of 4,
        // so data becomes 1000, the file 1044 and the RIFF size 1036.
        data -= data % frameBytes;
        // Keeps data + 36 within the header's 32 bits and still on a frame boundary; for stereo
        // the cap is 4294967259 - 3 = 4294967256.
        if (data > 0xFFFFFFFFull - 36) data = (0xFFFFFFFFull - 36) - (0xFFFFFFFFull - 36) % frameBytes;
        // A part of a frame left by a full disk is cut off, so the file stays a valid WAV.
        if (44 + data < static_cast<std::uint64_t>(st.st_size))
            (void)::ftruncate(outFile, static_cast<off_t>(44 + data));
        std::string sizes(4, '\0');
        Put32(sizes, 0, static_cast<std::uint32_t>(data + 36));
        WriteAt(outFile, 4, sizes);
        Put32(sizes, 0, static_cast<std::uint32_t>(data));
        WriteAt(outFile, 40, sizes);
    }
    ::fsync(outFile);
    ::close(outFile);
    outFile = -1;
}

// A device in any other state is left as it is, and the result is still 1, because it tells only
// that a recording exists.
int CWavRecorder::TogglePause() {
    if (recording == 0) return 0;
    const int state = IsActive();
    if (state == vl4::audio::kStatePlaying) m_device->Pause();
    else if (state == vl4::audio::kStateStalled || state == vl4::audio::kStatePaused) m_device->Resume();
    return 1;
}

int CWavRecorder::IsActive() const {
    if (recording == 0 || !m_device) return 0;
    return static_cast<int>(m_device->State());
}

// Bytes divided by bytes per second: at 44100 Hz stereo, 88200 / 176400 = 0.5. It doesn't ask for
// a running recording, only for a device and a format set by Start.
double CWavRecorder::PositionSeconds() const {
    if (!m_device || m_rate <= 0 || m_channels <= 0) return 0.0;
    return static_cast<double>(m_device->PositionBytes()) / (static_cast<double>(m_rate) * m_channels * 2);
}

std::int32_t CWavRecorder::Level() {
    if (recording == 0 || !m_device) return -1;
    return m_device->Level();
}

// Has the NotifyFn signature, so it can be given to Start; it turns a call on the delivery thread
// into a message for the window.
void CWavRecorder::RecorderNotifyCallback(QObject* window, std::uint32_t handle, int shortWrite) {
    if (handle != 0) vl4::ui::PostMessage(window, WM_RECORDER_NOTIFY, handle, shortWrite);
}
