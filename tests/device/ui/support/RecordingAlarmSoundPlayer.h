#pragma once

#include "device/ui/AlarmSound.h"

#include <algorithm>
#include <ostream>
#include <vector>

// Failed comparisons show the sound by name.
inline void PrintTo(TAlarmSound sound, std::ostream* os)
{
    *os << (sound == TAlarmSound::High ? "High" : "Low");
}

// A player for tests: plays nothing and remembers every request in order.
class TRecordingAlarmSoundPlayer : public TAlarmSoundPlayer
{
public:
    void Play(TAlarmSound sound) override { FPlayed.push_back(sound); }

    const std::vector<TAlarmSound>& Played() const { return FPlayed; }
    int Count(TAlarmSound sound) const { return static_cast<int>(std::count(FPlayed.begin(), FPlayed.end(), sound)); }
    void Clear() { FPlayed.clear(); }

private:
    std::vector<TAlarmSound> FPlayed;
};
