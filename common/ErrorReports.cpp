#include "common/ErrorReports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct TReportQueue
{
    QMutex Lock;
    QStringList Texts;
};

TReportQueue& Queue()
{
    static TReportQueue queue;
    return queue;
}

} // namespace

TErrorReportNotifier* TErrorReportNotifier::Instance()
{
    // Made once and never deleted: destructors that post reports may run at program end,
    // after the static objects of this file are gone.
    static TErrorReportNotifier* const notifier = [] {
        auto* object = new TErrorReportNotifier;
        if (QCoreApplication* app = QCoreApplication::instance())
            if (object->thread() != app->thread())
                object->moveToThread(app->thread());
        return object;
    }();
    return notifier;
}

namespace ErrorReports {

void Post(const QString& text)
{
    if (text.isEmpty())
        return;
    try {
        {
            TReportQueue& queue = Queue();
            const QMutexLocker locker(&queue.Lock);
            queue.Texts.append(text);
        }
        TErrorReportNotifier* notifier = TErrorReportNotifier::Instance();
        QMetaObject::invokeMethod(
            notifier, [notifier, text] { emit notifier->reported(text); }, Qt::QueuedConnection);
    } catch (...) {
        // Out of memory while reporting: nothing better can be done from a destructor.
    }
}

QStringList TakeAll()
{
    TReportQueue& queue = Queue();
    const QMutexLocker locker(&queue.Lock);
    QStringList texts;
    texts.swap(queue.Texts);
    return texts;
}

int Count()
{
    TReportQueue& queue = Queue();
    const QMutexLocker locker(&queue.Lock);
    return int(queue.Texts.size());
}

} // namespace ErrorReports
