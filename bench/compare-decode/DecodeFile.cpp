// vl4_decode_file FILE: decodes FILE to interleaved 32-bit float on stdout.
#include "platform/audio/DecodeStream.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vl4_decode_file FILE\n");
        return 2;
    }
    vl4::audio::AudioError e = vl4::audio::AudioError::Ok;
    auto s = vl4::audio::DecodeStream::Open(argv[1], vl4::audio::SampleFormat::Float32, &e);
    if (!s) {
        std::fprintf(stderr, "cannot open %s: error %d\n", argv[1], vl4::audio::ErrorNumber(e));
        return 1;
    }
    // GetData is given its size in bytes and its result is used as bytes too: 65536 floats are
    // 262144 bytes a call. The loop writes just the bytes returned, so a short last block adds no
    // padding, and a short write ends with status 1.
    std::vector<float> buf(65536);
    for (;;) {
        const std::int64_t n = s->GetData(buf.data(), buf.size() * sizeof(float));
        if (n <= 0) break;
        if (std::fwrite(buf.data(), 1, static_cast<std::size_t>(n), stdout) != static_cast<std::size_t>(n)) return 1;
    }
    return 0;
}
