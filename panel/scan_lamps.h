#pragma once
// The lamps that follow the scan column by column (Lumatick, the test
// pattern). The scan paints them on the line's side, some eight hundred
// columns a second, into a picture of 49 bits; the window repaints the lamp
// grid from that picture at its own pace, once for however many columns went
// by meanwhile. A window stalled by the window system then shows the lamps
// late, never the panel.

#include <atomic>
#include <cstdint>

#include "panel/lamp_painter.h"
#include "panel/panel_mirror.h"
#include "platform/qt/window_inbox.h"

namespace panel {

class ScanLamps final : public LampPainter {
public:
    // Both live on the window's side; `inbox` carries the repaints there.
    ScanLamps(PanelMirror& mirror, platform::WindowInbox& inbox)
        : mirror_(mirror), inbox_(inbox), repaint_([this] { show(); }) {}

    // The line's side.
    void paintLamp(int cell, bool lit) override;

private:
    // The window's side: the picture as it stands now onto the lamp grid.
    void show();

    PanelMirror& mirror_;
    platform::WindowInbox& inbox_;
    std::atomic<std::uint64_t> lit_{0};  // bit k: lamp k
    // One repaint waits at a time: its delivery reads the picture as it is by then.
    platform::WindowInbox::Standing repaint_;
};

}  // namespace panel
