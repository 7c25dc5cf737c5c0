#pragma once
// The window's layout, in twips: the option buttons over the resistor, the
// resistor body, its leads and the sliding tap.

namespace levels {

struct TwipsRect {
    int left, top, width, height;
};

struct TwipsLine {
    int x1, y1, x2, y2;
};

constexpr int kClientWidth = 6030;
constexpr int kClientHeight = 2880;
// Pixels, for the body and every line.
constexpr int kBorderWidth = 5;

// Option1(k): room for the round mark only.
constexpr TwipsRect optionRect(int k) { return {1440 + 360 * k, 600, 255, 255}; }

// The resistor body.
constexpr TwipsRect kShape1{960, 1320, 3855, 1215};

// Where the tap stands for position k: above the middle of Option1(k).
// The product k * 2880 stays within 16 bits for k = 0..8 and the division is exact.
constexpr int tapX(int k) { return k * 2880 / 8 + 1560; }

// The lines as they stand; only the tap moves.
struct TapDrawing {
    TwipsLine Line1{1560, 120, 1560, 1320};   // the tap
    TwipsLine Line2{960, 1920, 120, 1920};    // left lead
    TwipsLine Line3{4800, 1920, 5880, 1920};  // right lead
    TwipsLine Line4{1560, 720, 5400, 720};    // tap link
    TwipsLine Line5{5400, 1920, 5400, 720};   // tap link down to the right lead

    // Both ends of the tap and the left end of its link, so that the tap
    // passes through the chosen button and stays joined to the link.
    void moveTap(int k) {
        const int x = tapX(k);
        Line1.x1 = x;
        Line1.x2 = x;
        Line4.x1 = x;
    }
};

}  // namespace levels
