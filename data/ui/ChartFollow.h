#pragma once

#include <functional>

class TReadingIndex;

// Following a live chart: while on and not paused, the x axes show the last Minutes() of the
// readings, and slide with every new one. A pause (the user's, or a zoom or scroll of the
// chart) freezes the x axes where they are; the readings keep coming in. Following again jumps
// to the newest reading.
class TChartFollow
{
public:
    enum class TPause { None, User, Gesture };

    bool On() const { return FOn; }
    void SetOn(bool on) { FOn = on; }
    int Minutes() const { return FMinutes; }
    void SetMinutes(int minutes) { FMinutes = minutes > 0 ? minutes : 1; }
    TPause Pause() const { return FPause; }
    void SetPause(TPause pause) { FPause = pause; }
    bool Paused() const { return FPause != TPause::None; }
    // The x axes follow the readings now.
    bool Active() const { return FOn && FPause == TPause::None; }

    // The x range showing the last `minutes` of the readings of `groups` groups of index: on
    // the time axis [last - minutes, last] in seconds, on the index axis the points of the newest
    // group taken within that time. `skip(g)` leaves a group out (readings without a time of
    // their own). False when no reading has a readable time.
    static bool Window(const TReadingIndex& index, int groups, bool timeAxis, int minutes,
                       const std::function<bool(int)>& skip, double& lower, double& upper);

private:
    bool FOn = false;
    int FMinutes = 10;
    TPause FPause = TPause::None;
};
