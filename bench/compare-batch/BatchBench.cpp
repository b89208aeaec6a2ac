// Converts files as the converter window's unattended batch does:
//   vl4-batch-bench [--kbps K] [--format mp3|wav|...] OUTPUT-FOLDER FILE...
// Messages the batch would show go to stderr; the exit code is 1 when any was shown.
#include "converter/BatchRun.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
struct ConsoleHost : vl4::convert::IBatchHost {
    bool shown = false;
    int ShowMessage(std::uint32_t, const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        shown = true;
        return 2;
    }
    void SetStatus(const std::string&) override {}
    void Select(int, bool) override {}
};
}  // namespace

int main(int argc, char** argv) {
    vl4::convert::BatchRequest r;
    r.extension = "mp3";
    r.kbps = 192;
    r.unattended = true;
    int i = 1;
    for (; i + 1 < argc && std::string(argv[i]).rfind("--", 0) == 0; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--kbps") r.kbps = std::atoi(argv[i + 1]);
        else if (arg == "--format") r.extension = argv[i + 1];
    }
    if (argc - i < 2) {
        std::fprintf(stderr, "usage: vl4-batch-bench [--kbps K] [--format F] OUTPUT-FOLDER FILE...\n");
        return 2;
    }
    r.folder = argv[i++];
    for (; i < argc; ++i) r.sources.push_back(argv[i]);
    auto converter = vl4::convert::MakeEngineConverter("");
    ConsoleHost host;
    vl4::convert::RunBatch(r, *converter, host, nullptr);
    return host.shown ? 1 : 0;
}
