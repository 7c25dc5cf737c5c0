// The end every program window shares: a quit signal, the shell's quit and
// the close of the window, in any order and any number, end it once.

#include "platform/qt/program_window.h"

#include <gtest/gtest.h>

#include "platform/loop/virtual_event_pump.h"
#include "qt_test_app.h"

namespace {

struct CountedEnds final : platform::ProgramWindow {
    explicit CountedEnds(platform::EventPump& pump) : ProgramWindow(pump) {}
    bool busy() const override { return false; }
    void step() override {}
    std::string onPortLost(const platform::PortError& e) override { return e.what(); }
    void end() override { ++ends; }
    int ends = 0;
};

}  // namespace

TEST(ProgramWindow, EndsOnceWhicheverWayItIsEnded) {
    testing_support::qtTestApp();
    struct Case {
        const char* name;
        bool quitFirst, closeFirst, quitAgain, closeAgain;
    } cases[] = {
        {"closed", false, true, false, false},
        {"quit", true, false, false, false},
        {"quit, then the window closed", true, false, false, true},
        {"closed, then a quit signal", false, true, true, false},
        {"closed twice, quit twice", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualEventPump pump;
        CountedEnds w(pump);
        w.show();
        EXPECT_FALSE(w.finished());
        if (c.quitFirst) w.quit();
        if (c.closeFirst) w.close();
        if (c.quitAgain) w.quit();
        if (c.closeAgain) {
            w.show();
            w.close();
        }
        EXPECT_TRUE(w.finished());
        EXPECT_EQ(w.ends, 1);
    }
}
