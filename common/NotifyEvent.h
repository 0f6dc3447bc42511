#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

// An event slot: a callable bound to an object, called with the object that raises the event.
// Unassigned means no callable. When the bound object has been destroyed the slot behaves as
// unassigned, so a form never calls into a window that is already gone.
class TNotifyEvent
{
public:
    using THandler = std::function<void(QObject* Sender)>;

    TNotifyEvent() = default;

    // A callable bound to Receiver (which may be null for a free callable).
    TNotifyEvent(QObject* Receiver, THandler Handler)
        : FReceiver(Receiver),
          FBound(Receiver != nullptr),
          FHandler(std::move(Handler))
    {
    }

    // A member function of Receiver, e.g. TNotifyEvent(mainWindow, &TfrmMain::ModuleFormClosed).
    template <class T>
    TNotifyEvent(T* Receiver, void (T::*Method)(QObject*))
        : TNotifyEvent(Receiver, [Receiver, Method](QObject* Sender) { (Receiver->*Method)(Sender); })
    {
    }

    // True when a callable is set and the object it is bound to still exists.
    bool Assigned() const { return FHandler && (!FBound || !FReceiver.isNull()); }
    explicit operator bool() const { return Assigned(); }

    // The object the callable is bound to (null for a free callable or once it is gone).
    QObject* Receiver() const { return FReceiver.data(); }

    // Calls the callable with Sender; does nothing when unassigned.
    void operator()(QObject* Sender) const
    {
        if (Assigned())
            FHandler(Sender);
    }

    void Clear()
    {
        FHandler = nullptr;
        FReceiver = nullptr;
        FBound = false;
    }

private:
    QPointer<QObject> FReceiver;
    bool FBound = false;
    THandler FHandler;
};
