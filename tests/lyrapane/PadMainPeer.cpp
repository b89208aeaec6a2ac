// A stand-in for the main program in the link tests, built from the main
// program's own link code: it listens for the page editor, writes every
// changed-pages notice it takes to "<folder>/changed-N.txt", answers undo by
// loading "<folder>/step.txt" back into the editor (or dies when
// "<folder>/die-on-undo" exists), answers redo with 0, and sends "load PATH"
// and "close" lines read from its input.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/FileHelpers.h"
#include "songfiles/PadLinkHost.h"

namespace {
class Owner : public IPadLinkOwner {
public:
    explicit Owner(std::string folder) : m_folder(std::move(folder)) {}
    CPadLinkHost* host = nullptr;
    void PagesChanged(const std::string& text) override {
        ++m_changes;
        std::ofstream(m_folder + "/changed-" + std::to_string(m_changes) + ".txt", std::ios::binary) << text;
        std::printf("changed %d\n", m_changes);
        std::fflush(stdout);
    }
    int PadUndo() override {
        if (FileExistsStr(m_folder + "/die-on-undo")) _exit(3);
        host->Send(PADCMD_LOAD, m_folder + "/step.txt");
        return 1;
    }
    int PadRedo() override { return 0; }

private:
    std::string m_folder;
    int m_changes = 0;
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const auto id = static_cast<std::uint32_t>(std::stoul(argv[1]));
    const std::string folder = argv[2];
    Owner owner(folder);
    CPadLinkHost host(owner, id, folder);
    owner.host = &host;
    if (!host.Listen()) return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    if (!host.AwaitHello(folder, 10000)) return 5;
    std::printf("hello\n");
    std::fflush(stdout);
    QObject::connect(&host.Link(), &vl4::link::CPadLink::peerGone, &app, [] { QCoreApplication::quit(); });
    QSocketNotifier input(0, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line.rfind("load ", 0) == 0) host.Send(PADCMD_LOAD, line.substr(5));
            else if (line == "close") host.Send(PADCMD_CLOSE, {});
            std::printf("sent %s\n", line.c_str());
            std::fflush(stdout);
        }
    });
    return app.exec();
}
