/*
 * Registers, during static initialisation, a GoogleTest environment whose teardown deletes the
 * QApplication.
 */
#include "qt_test_app.h"

#include <gtest/gtest.h>

namespace {

class QtEnvironment final : public ::testing::Environment {
public:
    // If no test made an application, this deletes null, a no-op.
    void TearDown() override { delete QApplication::instance(); }
};

// GoogleTest takes ownership and deletes the environment itself.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
