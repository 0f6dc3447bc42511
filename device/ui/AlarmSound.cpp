#include "device/ui/AlarmSound.h"

#include "common/AppPaths.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

#include <utility>

namespace {

std::size_t IndexOf(TAlarmSound sound)
{
    return sound == TAlarmSound::High ? 0 : 1;
}

// How long a sound whose length is unknown may count as playing.
const qint64 UnknownLengthMs = 10000;
// Leeway for the start of playback after the request.
const qint64 StartLeewayMs = 250;

} // namespace

QString AlarmSoundFileName(TAlarmSound sound)
{
    return sound == TAlarmSound::High ? QStringLiteral("highalarm.wav") : QStringLiteral("lowalarm.wav");
}

qint64 WaveLengthMs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return 0;
    quint32 byteRate = 0;
    // Chunks: four letters, a 32-bit little-endian size, the data padded to an even size.
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return 0;
        const qint64 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            if (size > 1024)
                return 0;
            const QByteArray format = file.read(size + (size & 1));
            if (format.size() < 12)
                return 0;
            byteRate = qFromLittleEndian<quint32>(format.constData() + 8);
        } else if (chunk.startsWith("data")) {
            return byteRate == 0 ? 0 : size * 1000 / byteRate;
        } else if (!file.seek(file.pos() + size + (size & 1))) {
            return 0;
        }
    }
}

TAlarmSoundPlayer::~TAlarmSoundPlayer() = default;

std::unique_ptr<TAlarmSoundPlayer> TAlarmSoundPlayer::CreateDefault()
{
    return std::make_unique<TWaveAlarmSoundPlayer>();
}

TWaveAlarmSoundPlayer::TWaveAlarmSoundPlayer(QObject* parent) : TWaveAlarmSoundPlayer(AppPaths::FindDataFile, parent) {}

TWaveAlarmSoundPlayer::TWaveAlarmSoundPlayer(TFindFile find, QObject* parent)
    : QObject(parent),
      FFindFile(std::move(find))
{
    // Load both files now, so that the first alarm does not wait for its file.
    Load(TAlarmSound::High);
    Load(TAlarmSound::Low);
}

TWaveAlarmSoundPlayer::~TWaveAlarmSoundPlayer() = default;

QSoundEffect* TWaveAlarmSoundPlayer::Load(TAlarmSound sound)
{
    QSoundEffect*& effect = FEffects[IndexOf(sound)];
    if (effect)
        return effect;
    const QString path = FFindFile(AlarmSoundFileName(sound));
    if (path.isEmpty())
        return nullptr;
    effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(path));
    const qint64 length = WaveLengthMs(path);
    FLengthsMs[IndexOf(sound)] = length > 0 ? length : UnknownLengthMs;
    return effect;
}

void TWaveAlarmSoundPlayer::Play(TAlarmSound sound)
{
    if (IsPlaying())
        return;
    // A sound past its length that still claims to play is stuck: end it.
    if (FCurrent && FCurrent->isPlaying())
        FCurrent->stop();
    QSoundEffect* effect = Load(sound);
    // A file that cannot be played stays silent.
    if (!effect || effect->status() == QSoundEffect::Error)
        return;
    effect->play();
    FCurrent = effect;
    FCurrentLengthMs = FLengthsMs[IndexOf(sound)];
    FStarted.start();
}

QString TWaveAlarmSoundPlayer::FileOf(TAlarmSound sound) const
{
    const QSoundEffect* effect = FEffects[IndexOf(sound)];
    return effect ? effect->source().toLocalFile() : QString();
}

const QSoundEffect* TWaveAlarmSoundPlayer::Effect(TAlarmSound sound) const
{
    return FEffects[IndexOf(sound)];
}

bool TWaveAlarmSoundPlayer::IsPlaying() const
{
    return FCurrent && FStarted.isValid() && FStarted.elapsed() < FCurrentLengthMs + StartLeewayMs
           && (FCurrent->isPlaying() || FCurrent->status() == QSoundEffect::Loading);
}
