#pragma once
// A small tool window of Vudi's own that shows which frames are selected,
// while more than one is: the main window keeps its caption and its layout.
// It stays over Vudi's window, below it on the screen, and never takes the
// focus from it.

#include <QString>
#include <QWidget>

#include "animation/frame_operations.h"

class QLabel;

namespace animation {

class SelectionView final : public QWidget {
public:
    explicit SelectionView(QWidget& owner);
    // Shown for a range of several frames, hidden for one.
    void showRange(const FrameRange& range);
    // What it says ("Frames 3–7 selected"), empty while hidden.
    QString shownText() const;

private:
    void placeBelowOwner();
    QWidget& owner_;
    QLabel* label_;
};

}  // namespace animation
