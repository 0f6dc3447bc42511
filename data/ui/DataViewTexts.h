#pragma once

#include "localization/core/TextUtils.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The language texts a data view's collaborators show, looked up by key with the English
// default, as the view's own language section has them. Without a look-up every text is its
// English default.
class TDataViewTexts
{
public:
    using TLookup = std::function<QString(const QString& key, const QString& defaultText)>;

    explicit TDataViewTexts(TLookup lookup = {}) : FLookup(std::move(lookup)) {}

    QString Get(const QString& key, const QString& defaultText) const
    {
        return FLookup ? FLookup(key, defaultText) : defaultText;
    }
    // The text for key used as a format, its placeholders filled with args (see
    // TextUtils::FillPlaceholders).
    QString Format(const QString& key, const QString& defaultText, const QStringList& args) const
    {
        return TextUtils::FillPlaceholders(Get(key, defaultText), defaultText, args);
    }

private:
    TLookup FLookup;
};
