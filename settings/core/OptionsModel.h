#pragma once

#include "settings/core/Options.h"

#include <QObject>

#include <functional>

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

    // Who writes the options to Config.ini when a view makes a choice (the program's options
    // object sets one; returns false, having said why, when the file cannot be written).
    using TKeeper = std::function<bool(const TOptionValues&)>;
    void SetKeeper(TKeeper keeper) { FKeeper = std::move(keeper); }
    // A choice a view made (a menu's check mark, a size in a dialog): taken at once, changed()
    // follows, and kept in Config.ini by the keeper when there is one. Returns false when it
    // could not be kept; the choice holds for this session all the same.
    bool ChooseView(const TViewChoices& view);

signals:
    void changed(const TOptionValues& before, const TOptionValues& after);

private:
    TOptionValues FValue;
    TKeeper FKeeper;
};
