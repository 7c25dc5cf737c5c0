#pragma once
// Form1: nine option buttons over a resistor with a sliding tap. Choosing a
// button moves the tap there and starts (or retargets) the output of that
// position's byte, which then runs until the window closes.

#include <QWidget>
#include <array>
#include <functional>

#include "levels/level_output.h"
#include "levels/level_table.h"
#include "levels/tap_layout.h"
#include "platform/qt/program_window.h"
#include "platform/qt/twips.h"

class QButtonGroup;
class QRadioButton;

namespace levels {

class TapDrawingView;

class TapstepWindow final : public platform::ProgramWindow {
public:
    // Loads the window, which opens the port (throws PortError) and shows it.
    TapstepWindow(platform::SerialPort& port, platform::LoopSite site,
                  std::size_t outputQueueBytes = LevelOutput::kOutputQueueBytes,
                  platform::Twips twips = platform::Twips::forScreen());

    // One handler for the whole array: the button's index k. The tap moves
    // at once; the line takes the new byte at the end of the byte in progress.
    void Option1_Click(int k);
    // A level between the positions (--level, standard input): the tap and
    // its button at the nearest position, the line sending the level's mix
    // from the end of the byte in progress.
    void setLevel(Level level);
    // The level chosen last (a position's own after a click), on the
    // window's side; `watch` hears every choice after it is made.
    Level level() const { return level_; }
    void watchLevel(std::function<void(Level)> watch) { watchLevel_ = std::move(watch); }

    bool busy() const override { return output_.busy(); }
    // One byte and the drain after it. Throws PortError, with the
    // output stopped for good.
    void step() override;

    QRadioButton* Option1(int k) const { return options_.at(k); }
    const TapDrawing& drawing() const { return drawing_; }
    const LevelOutput& output() const { return output_; }  // the line's side

private:
    void end() override;
    std::string onPortLost(const platform::PortError& error) override;

    platform::Twips twips_;
    // The line's side: the output loop and the byte it sends.
    LevelOutput output_;
    // The window's side: the drawing, the position buttons, the level chosen.
    TapDrawing drawing_;
    Level level_ = Level::ofPosition(0);
    std::function<void(Level)> watchLevel_;
    TapDrawingView* view_;
    QButtonGroup* group_;
    std::array<QRadioButton*, LevelTable::kPositions> options_{};
};

}  // namespace levels
