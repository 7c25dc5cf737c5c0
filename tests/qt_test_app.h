#pragma once
#include <QApplication>

namespace testing_support {

// The widget tests' application object, made on first use. Test programs
// link qt_test_app.cpp, which deletes it once every test of the process has
// run, while the toolkit's own globals still stand: deleted by a static
// destructor it would outlive the pointing device a click creates, and never
// deleted it would keep the font caches.
inline QApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "panel_widget_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    return *qobject_cast<QApplication*>(QApplication::instance());
}

}  // namespace testing_support
