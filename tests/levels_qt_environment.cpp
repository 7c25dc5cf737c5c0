// The application object of the widget tests goes once every test has run,
// while the toolkit's own globals still stand: deleted by a static at exit
// it would outlive the pointing device a click creates, and leaked it would
// keep the font caches.

#include <gtest/gtest.h>
#include <QApplication>

namespace {

class QtEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { delete QApplication::instance(); }
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
