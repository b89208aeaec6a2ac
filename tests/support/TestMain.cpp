// Test programs run headless: an offscreen QApplication, numbers in the C locale.
#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "widgets/DesktopServices.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER")) ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // ctest runs test programs side by side: each gets a settings and data folder of its own,
    // so that one program's recent list or presets never show up in another's.
    const char* tmp = std::getenv("TMPDIR");
    std::string appData = std::string(tmp && *tmp ? tmp : "/tmp") + "/vl4-appdata-XXXXXX";
    if (::mkdtemp(appData.data())) ::setenv("APPDATA", appData.c_str(), 1);
    else appData.clear();
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        vl4::ui::UseDesktopServices();
        std::setlocale(LC_NUMERIC, "C");
        result = RUN_ALL_TESTS();
    }
    std::error_code ec;
    if (!appData.empty()) std::filesystem::remove_all(appData, ec);
    return result;
}
