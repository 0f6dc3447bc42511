#pragma once

#include "settings/core/Options.h"

#include <QObject>

// The current options and the one place that announces a change of them. Views are given a
// model when they are made and read its Value(); whoever has to follow a change (the main
// window converting its views to another unit) connects to changed().
class TOptionsModel : public QObject
{
    Q_OBJECT

public:
    explicit TOptionsModel(const TOptionValues& value = TOptionValues(), QObject* parent = nullptr);

    const TOptionValues& Value() const { return FValue; }
    // Takes Value; changed() follows when it differs from the current one.
    void SetValue(const TOptionValues& value);

signals:
    void changed(const TOptionValues& before, const TOptionValues& after);

private:
    TOptionValues FValue;
};
