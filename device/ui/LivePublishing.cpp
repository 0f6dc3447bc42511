/*
 * Keeps one TReadingPublisher for the live run, matched to the last options given to Apply. Apply
 * records the wanted settings and rebuilds at once unless the run is measuring; the run's ended
 * signal then triggers the deferred Rebuild. Rebuild compares the wanted settings with those last
 * made, reads a password asynchronously when a user is set, and hands off to Make, which replaces
 * the publisher and forwards its status text through SetStatus.
 */
#include "device/ui/LivePublishing.h"

#include "common/AppPaths.h"
#include "live/core/LiveRun.h"
#include "publish/core/ReadingPublisher.h"
#include "publish/ui/PublishKeychain.h"

#include <QDir>
#include <QFileInfo>

TLivePublishing::TLivePublishing(TLiveRun& run, QObject* parent) : QObject(parent), FRun(run)
{
    // A change of the options that waited for the end of the measurement.
    connect(&FRun, &TLiveRun::ended, this, [this] { Rebuild(); });
}

TLivePublishing::~TLivePublishing() = default;

void TLivePublishing::Apply(const TOptionValues& options, const QString& label)
{
    FWanted.Settings = options.Publish;
    FWanted.Label = label;
    FWanted.HighAlarm = options.HighTempAlarm;
    FWanted.LowAlarm = options.LowTempAlarm;
    if (!FRun.Running())
        Rebuild();
}

void TLivePublishing::Rebuild()
{
    // Disabled: raising FRequest drops any password read still pending, and the empty status tells
    // the form there is no publisher.
    if (!FWanted.Settings.Enabled()) {
        ++FRequest;
        FPublisher.reset();
        SetStatus(QString());
        return;
    }
    // The publisher already matches the wanted settings, so nothing is rebuilt.
    if (FPublisher && FMade == FWanted)
        return;
    const int request = ++FRequest;
    const TWanted wanted = FWanted;
    if (wanted.Settings.User.isEmpty()) {
        Make(wanted, QString());
        return;
    }
    const QString file = FSources.PasswordFile.isEmpty() ? PublishKeychain::PasswordFile() : FSources.PasswordFile;
    PublishKeychain::ReadPassword(KeyStore(), wanted.Settings, file, this,
                                  [this, request, wanted](const QString& password, const QString& refusal) {
                                      // A later Rebuild or a disable raised FRequest, so this
                                      // answer is stale and must not make a publisher.
                                      if (request != FRequest)
                                          return;
                                      // Publishing goes on: the broker says whether it wants one.
                                      if (!refusal.isEmpty())
                                          emit passwordRefused(refusal);
                                      Make(wanted, password);
                                  });
}

void TLivePublishing::Make(const TWanted& wanted, const QString& password)
{
    // The old publisher says "offline" and keeps what the broker lacks in its outbox.
    FPublisher.reset();
    TReadingPublisher::TOptions options;
    options.Settings = wanted.Settings;
    options.Password = password;
    options.Label = wanted.Label;
    options.Alarms = true;
    options.HighAlarm = wanted.HighAlarm;
    options.LowAlarm = wanted.LowAlarm;
    QString folder = FSources.OutboxFolder;
    if (folder.isEmpty())
        folder = QFileInfo(AppPaths::JournalDir()).dir().filePath(QStringLiteral("publish"));
    // Without the folder the outbox lives in memory (Start says so); publishing goes on.
    QDir().mkpath(folder);
    // One outbox per label, e.g. "COM3" gives "outbox-COM3", so the next publisher with that label
    // resends what waited.
    options.OutboxFile = QDir(folder).filePath(QStringLiteral("outbox-%1").arg(wanted.Label));
    FPublisher = std::make_unique<TReadingPublisher>(FRun, options);
    // Recorded so Rebuild can tell that nothing changed.
    FMade = wanted;
    connect(FPublisher.get(), &TReadingPublisher::statusChanged, this, &TLivePublishing::SetStatus);
    FPublisher->Start();
    // Takes the status after Start too.
    SetStatus(FPublisher->StatusText());
}

void TLivePublishing::SetStatus(const QString& text)
{
    // Repeated texts are not emitted again.
    if (text == FStatus)
        return;
    FStatus = text;
    emit statusChanged(text);
}

TPublishKeyStore& TLivePublishing::KeyStore()
{
    if (FSources.KeyStore)
        return *FSources.KeyStore;
    // Made only when no key store was supplied, then kept for later reads.
    if (!FOwnKeyStore)
        FOwnKeyStore = std::make_unique<TQtKeychainStore>();
    return *FOwnKeyStore;
}
