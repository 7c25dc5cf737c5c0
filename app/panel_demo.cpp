// A test pattern for the panel: scans a fixed picture through CommOut and
// mirrors it on the lamps. Handy for checking the wiring of a panel.

#include "app/app_shell.h"
#include "panel/panel_link.h"
#include "panel/panel_mirror.h"
#include "panel/scan_lamps.h"
#include "panel/scan_loop.h"
#include "platform/qt/program_window.h"
#include "sim/panel_hardware.h"

namespace {

// Column patterns, bit r = row r (0 = top): a frame with a diagonal.
constexpr std::uint8_t kPicture[panel::kColumns] = {0x7F, 0x43, 0x45, 0x49, 0x51, 0x61, 0x7F};

// The members are built in the order they are declared, and the later ones use the earlier:
// mirror_ takes twips_, lamps_ dereferences mirror_, and scan_ gets link_ and the address of
// lamps_. Moving a declaration could hand one of them an object that does not exist yet.
class DemoWindow final : public platform::ProgramWindow {
public:
    DemoWindow(platform::SerialPort& port, platform::LoopSite site)
        : ProgramWindow(site),
          link_(port, line().pump()),
          twips_(platform::Twips::forScreen()),
          mirror_(new panel::PanelMirror(this, twips_, 120)),
          lamps_(*mirror_, inbox()),
          scan_(link_, &lamps_) {
        setWindowTitle("Panel test pattern");
        twips_.setClientSize(*this, 2760, 2745);
        // Opened before the scan starts, since the scan sends its columns through this link.
        link_.open();
        // The picture is indexed without a range check, so c must stay in 0 to 6. Column 1 is
        // 0x43, bits 0, 1 and 6: the top two rows and the bottom one.
        scan_.start(
            std::make_unique<panel::FunctionContent>([](int c) { return panel::decodeColumn(kPicture[c]); }, true));
        show();
    }

    bool busy() const override { return scan_.running(); }
    // One column per call, so a whole picture takes seven calls.
    void step() override { scan_.runColumn(); }
    std::string onPortLost(const platform::PortError& error) override {
        return platform::lostPortMessage("panel", error, "The test pattern has stopped",
                                         "close panel-demo and start it again once the device is back");
    }

private:
    void end() override {
        // The reverse of the constructor's order: the scan stops while its link is still open.
        scan_.stop();
        link_.close();
    }

    panel::PanelLink link_;
    platform::Twips twips_;
    panel::PanelMirror* mirror_;
    panel::ScanLamps lamps_;
    panel::ScanLoop scan_;
};

}  // namespace

int main(int argc, char** argv) {
    app::AppSpec spec;
    spec.name = "panel-demo";
    spec.description = "Scans a fixed test picture onto the 7x7 panel.";
    spec.load = [](platform::SerialPort& port, platform::LoopChannel& line,
                   platform::EventPump& pump) -> std::unique_ptr<platform::LoopProgram> {
        return std::make_unique<DemoWindow>(port, platform::LoopSite(line, pump));
    };
    spec.attachSimulated = sim::attachSimulatedPanel;
    return app::runApp(argc, argv, spec);
}
