#pragma once

// What one value panel shows after a display pass: a number, rounded as it
// is shown, or one of the texts that stand for no number. Whoever needs the
// value (the plant link) takes it from here, never from the panel's text.
struct PanelReading {
    enum class Shows {
        Nothing,     // no valid number of decimals applied yet: empty
        Number,      // number, with decimals
        NoValue,     // a raw value of 0: "--"
        DivisorZero, // B = 0: "Error B=0"
    };
    Shows shows = Shows::Nothing;
    double number = 0; // rounded to decimals; meaningful only when shown()
    int decimals = 0;

    // A number is on the panel.
    bool shown() const { return shows == Shows::Number; }
    bool operator==(const PanelReading &) const = default;
};
