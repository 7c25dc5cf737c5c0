#pragma once
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// The widget tests' application object, made on first use. Test programs
// link qt_test_app.cpp, which deletes it once every test of the process has
// run, while the toolkit's own globals still stand: deleted by a static
// destructor it would outlive the pointing device a click creates, and never
// deleted it would keep the font caches.
//
// Headless, the screen is a desktop's (1600 × 1200) rather than the offscreen
// platform's 800 × 800, so that the windows stand at their own places: a
// window that would not fit is moved onto the screen.
inline QApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "panel_widget_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance()) return *qobject_cast<QApplication*>(QApplication::instance());
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    std::string config;
    if (platform == "offscreen") {
        config = std::filesystem::temp_directory_path() / ("panel-offscreen-" + std::to_string(::getpid()) + ".json");
        std::ofstream(config) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1600, "height": 1200}]})";
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(config));
    }
    new QApplication(argc, argv);
    if (!config.empty()) {
        std::filesystem::remove(config);
        qputenv("QT_QPA_PLATFORM", platform);
    }
    return *qobject_cast<QApplication*>(QApplication::instance());
}

}  // namespace testing_support
