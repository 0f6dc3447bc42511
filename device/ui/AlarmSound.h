#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QSoundEffect;

// The two alarm sounds of a reading: above the high or below the low threshold.
enum class TAlarmSound { High, Low };

// File name of a sound, without a folder: "highalarm.wav" and "lowalarm.wav".
QString AlarmSoundFileName(TAlarmSound sound);

// Length of a PCM wave file in milliseconds, from its header; 0 when the header cannot be read.
qint64 WaveLengthMs(const QString& path);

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
// cutting it off. A sound counts as playing for the length its file gives at most, so a player
// that never reports the end (no audio device, a device that went away) does not silence the
// alarms for good. A file that is missing is looked for again on the next request.
class TWaveAlarmSoundPlayer : public QObject, public TAlarmSoundPlayer
{
    Q_OBJECT

public:
    // Finds a file by name and returns its full path, or an empty text when there is none.
    using TFindFile = std::function<QString(const QString& name)>;

    explicit TWaveAlarmSoundPlayer(QObject* parent = nullptr);
    // Looks the files up with find instead of in the program's data folders.
    explicit TWaveAlarmSoundPlayer(TFindFile find, QObject* parent = nullptr);
    ~TWaveAlarmSoundPlayer() override;

    void Play(TAlarmSound sound) override;

    // The file found for a sound, empty while there is none.
    QString FileOf(TAlarmSound sound) const;
    // The effect that plays a sound, or null while no file was found for it.
    const QSoundEffect* Effect(TAlarmSound sound) const;
    bool IsPlaying() const;

private:
    QSoundEffect* Load(TAlarmSound sound);

    TFindFile FFindFile;
    std::array<QSoundEffect*, 2> FEffects{nullptr, nullptr};
    std::array<qint64, 2> FLengthsMs{0, 0};
    QSoundEffect* FCurrent = nullptr; // the sound started last
    qint64 FCurrentLengthMs = 0;
    QElapsedTimer FStarted;
};
