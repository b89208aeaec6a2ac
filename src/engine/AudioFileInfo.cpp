#include "engine/AudioFileInfo.h"

#include <chrono>

#include "platform/audio/DecodeStream.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
vl4::audio::StreamInfo g_fileInfo;

std::int16_t PeakValue(float v) {
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    return static_cast<std::int16_t>(v * 32767.0f);
}
}  // namespace

const vl4::audio::StreamInfo* GetAudioFileInfo(const std::string& path, int* kbps, double* seconds, int& error) {
    error = 0;
    g_fileInfo = {};
    if (path.size() < 5) return nullptr;
    vl4::audio::FileFacts facts;
    const vl4::audio::AudioError e = vl4::audio::ProbeFile(path, &facts);
    if (e != vl4::audio::AudioError::Ok) {
        error = vl4::audio::ErrorNumber(e);
        return nullptr;
    }
    g_fileInfo = facts.info;
    if (kbps) {
        *kbps = facts.seconds > 0.0
                    ? static_cast<int>(static_cast<double>(facts.fileSize) / (facts.seconds * 125.0) + 0.5)
                    : 0;
    }
    if (seconds) *seconds = facts.seconds;
    return &g_fileInfo;
}

PeakProgressFn ThrottledProgress(PeakProgressFn show) {
    // A long scan reports about ten times a second, not once per second of audio.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [show = std::move(show), last](const char* text) {
        const auto now = std::chrono::steady_clock::now();
        if (*last != std::chrono::steady_clock::time_point{} && now - *last < std::chrono::milliseconds(100)) return;
        *last = now;
        if (show) show(text);
    };
}

float MaxSampleOf(const float* samples, int n, int stride) {
    float m = -1.0f;
    if (stride < 1) stride = 1;
    for (int i = 0; i < n; i += stride)
        if (samples[i] > m) m = samples[i];
    return m;
}

float MinSampleOf(const float* samples, int n, int stride) {
    float m = 1.0f;
    if (stride < 1) stride = 1;
    for (int i = 0; i < n; i += stride)
        if (samples[i] < m) m = samples[i];
    return m;
}

CPeakScanner::CPeakScanner(int channels, int sampleRate)
    : m_channels(channels), m_step(channels * sampleRate / 1000.0), m_n(static_cast<int>(m_step)) {
    m_left.reserve(kGrow);
    if (channels == 2) m_right.reserve(kGrow);
}

std::size_t CPeakScanner::BlockValues(int channels, int sampleRate) {
    return static_cast<std::size_t>(channels) * static_cast<std::size_t>(sampleRate);
}

void CPeakScanner::AddBlock(const float* block, std::size_t values, const PeakProgressFn& progress) {
    if (values == 0 || m_channels < 1 || m_channels > 2) return;
    double pos = 0.0;
    for (int k = 0; pos < static_cast<double>(values) && k < 1000; ++k, pos += m_step) {
        std::size_t start = static_cast<std::size_t>(pos + 0.5);
        start -= start % static_cast<std::size_t>(m_channels);  // first sample of a frame
        if (start >= values) break;
        // A window at the end of a short last block only looks at what was read.
        const int len = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m_n), values - start));
        if (m_left.size() + 2 > m_left.capacity()) {
            m_left.reserve(m_left.capacity() + kGrow);
            if (m_channels == 2) m_right.reserve(m_right.capacity() + kGrow);
        }
        // One pass over the window for both channels' extremes.
        const float* w = block + start;
        if (m_channels == 1) {
            float hi = -1.0f, lo = 1.0f;
            for (int i = 0; i < len; ++i) {
                hi = w[i] > hi ? w[i] : hi;
                lo = w[i] < lo ? w[i] : lo;
            }
            m_left.push_back(PeakValue(hi));
            m_left.push_back(PeakValue(lo));
        } else {
            float lhi = -1.0f, llo = 1.0f, rhi = -1.0f, rlo = 1.0f;
            int i = 0;
            for (; i + 1 < len; i += 2) {
                lhi = w[i] > lhi ? w[i] : lhi;
                llo = w[i] < llo ? w[i] : llo;
                rhi = w[i + 1] > rhi ? w[i + 1] : rhi;
                rlo = w[i + 1] < rlo ? w[i + 1] : rlo;
            }
            if (i < len) {
                lhi = w[i] > lhi ? w[i] : lhi;
                llo = w[i] < llo ? w[i] : llo;
            }
            m_left.push_back(PeakValue(lhi));
            m_left.push_back(PeakValue(llo));
            m_right.push_back(PeakValue(rhi));
            m_right.push_back(PeakValue(rlo));
        }
        ++m_windows;
        if (m_windows % 1000 == 999) {
            ++m_secondsDone;
            char text[100];
            std::snprintf(text, sizeof text, "Scanning Peaks... %d:%02d", m_secondsDone / 60, m_secondsDone % 60);
            if (progress) progress(text);
        }
    }
}

int ScanAudioPeaks(const PeakProgressFn& progress, vl4::audio::DecodeStream* stream, int channels, int sampleRate,
                   std::vector<std::int16_t>* left, std::vector<std::int16_t>* right, int* count,
                   const std::atomic<bool>* stop) {
    if (channels != 1 && channels != 2) return 0;
    CPeakScanner scanner(channels, sampleRate);
    const std::size_t blockValues = CPeakScanner::BlockValues(channels, sampleRate);
    std::vector<float> block(blockValues);

    if (stream) stream->SetPositionBytes(0);
    while (stream && sampleRate > 0) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            stream->SetPositionBytes(0);
            if (count) *count = 0;
            return 0;
        }
        // One second a block (a decoder may hand it out in pieces).
        std::size_t values = 0;
        while (values < blockValues) {
            const std::int64_t got = stream->GetData(block.data() + values, (blockValues - values) * 4);
            if (got <= 0) break;
            values += static_cast<std::size_t>(got) / 4;
        }
        if (values == 0) break;
        scanner.AddBlock(block.data(), values, progress);
        if (values < blockValues) break;
    }
    if (stream) stream->SetPositionBytes(0);
    if (count) *count = static_cast<int>(scanner.Left().size());
    if (left) *left = std::move(scanner.Left());
    if (right && channels == 2) *right = std::move(scanner.Right());
    return 1;
}
