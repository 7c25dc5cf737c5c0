// The end every program window shares: a quit signal, the shell's quit and
// the close of the window, in any order and any number, end it once.

#include "platform/qt/program_window.h"

#include <gtest/gtest.h>

#include "platform/loop/virtual_event_pump.h"
#include "platform/qt/twips.h"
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

// A window stands at its own place where it fits on the screen; otherwise it
// moves as little as it takes, and one larger than the screen shows its top
// left. Its size never changes.
TEST(ProgramWindow, AWindowThatWouldNotFitOnTheScreenMovesJustEnough) {
    const QRect screen(0, 0, 1024, 600);
    struct Case {
        const char* name;
        QRect frame;
        QPoint at;
    } cases[] = {
        {"fits: stays", {682, 402, 271, 198}, {682, 402}},
        {"touching the right and bottom edges: stays", {753, 402, 271, 198}, {753, 402}},
        {"off the bottom", {682, 502, 271, 198}, {682, 402}},
        {"off the right", {900, 100, 271, 198}, {753, 100}},
        {"off the bottom right", {1364, 1044, 271, 198}, {753, 402}},
        {"off the top left", {-20, -5, 271, 198}, {0, 0}},
        {"wider than the screen: its left on the screen's", {300, 10, 1208, 448}, {0, 10}},
        {"larger than the screen: its top left on the screen's", {300, 300, 1208, 620}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::fitOnScreen(c.frame, screen), c.at);
    }
    EXPECT_EQ(platform::fitOnScreen({100, 700, 200, 100}, {0, 600, 1024, 600}), QPoint(100, 700)) << "a second screen";
}
