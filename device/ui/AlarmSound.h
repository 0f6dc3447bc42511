#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <memory>

class QSoundEffect;

// The two alarm sounds of a reading: above the high or below the low threshold.
enum class TAlarmSound { High, Low };

// File name of a sound, without a folder: "highalarm.wav" and "lowalarm.wav".
QString AlarmSoundFileName(TAlarmSound sound);

// Plays the alarm sounds. Forms hold one and tests hand them a recording one instead.
class TAlarmSoundPlayer
{
public:
    virtual ~TAlarmSoundPlayer();

    // Starts the sound and returns at once.
    virtual void Play(TAlarmSound sound) = 0;
    void PlayHigh() { Play(TAlarmSound::High); }
    void PlayLow() { Play(TAlarmSound::Low); }

    // The player of the wave files that ship with the program.
    static std::unique_ptr<TAlarmSoundPlayer> CreateDefault();
};

// Plays "highalarm.wav" and "lowalarm.wav" from the program's data folders (beside the
// executable first). Playback is asynchronous. A missing or unreadable file plays nothing and
// says nothing. While one of the sounds is still playing, a new request is dropped rather than
// cutting it off.
class TWaveAlarmSoundPlayer : public QObject, public TAlarmSoundPlayer
{
    Q_OBJECT

public:
    explicit TWaveAlarmSoundPlayer(QObject* parent = nullptr);
    ~TWaveAlarmSoundPlayer() override;

    void Play(TAlarmSound sound) override;

    // The file found for a sound (empty when there is none), looked up again on each Play
    // while it is missing.
    QString FileOf(TAlarmSound sound) const;
    // The effect that plays a sound, or null while no file was found for it.
    const QSoundEffect* Effect(TAlarmSound sound) const;
    bool IsPlaying() const;

private:
    QSoundEffect* Load(TAlarmSound sound);

    std::array<QSoundEffect*, 2> FEffects{nullptr, nullptr};
};
