#include "device/ui/AlarmSound.h"

#include "common/AppPaths.h"

#include <QSoundEffect>
#include <QUrl>

namespace {

std::size_t IndexOf(TAlarmSound sound)
{
    return sound == TAlarmSound::High ? 0 : 1;
}

} // namespace

QString AlarmSoundFileName(TAlarmSound sound)
{
    return sound == TAlarmSound::High ? QStringLiteral("highalarm.wav") : QStringLiteral("lowalarm.wav");
}

TAlarmSoundPlayer::~TAlarmSoundPlayer() = default;

std::unique_ptr<TAlarmSoundPlayer> TAlarmSoundPlayer::CreateDefault()
{
    return std::make_unique<TWaveAlarmSoundPlayer>();
}

TWaveAlarmSoundPlayer::TWaveAlarmSoundPlayer(QObject* parent) : QObject(parent)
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
    const QString path = AppPaths::FindDataFile(AlarmSoundFileName(sound));
    if (path.isEmpty())
        return nullptr;
    effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(path));
    return effect;
}

void TWaveAlarmSoundPlayer::Play(TAlarmSound sound)
{
    if (IsPlaying())
        return;
    QSoundEffect* effect = Load(sound);
    // A file that cannot be played stays silent.
    if (effect && effect->status() != QSoundEffect::Error)
        effect->play();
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
    for (const QSoundEffect* effect : FEffects)
        if (effect && effect->isPlaying())
            return true;
    return false;
}
