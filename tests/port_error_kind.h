#pragma once
// The kind of the PortError a call throws, and its message; a test failure
// when it throws none.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/serial/serial_port.h"

namespace testing_support {

inline platform::PortError::Kind kindOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const platform::PortError& e) {
        if (message) *message = e.what();
        return e.kind();
    }
    ADD_FAILURE() << "no PortError thrown";
    return platform::PortError::Kind::Other;
}

}  // namespace testing_support
