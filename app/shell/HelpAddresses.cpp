#include "app/shell/HelpAddresses.h"

#include <QStringList>
#include <QUrl>

// cmake/Manual.cmake passes the build's choice to this file alone.
#ifndef IRT_HOMEPAGE_URL
#define IRT_HOMEPAGE_URL ""
#endif
#ifndef IRT_SUPPORT_URL
#define IRT_SUPPORT_URL ""
#endif

QString HelpAddresses::Checked(const QString& Address, const QStringList& Schemes)
{
    QString text = Address.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || !Schemes.contains(url.scheme().toLower()))
        return {};
    // A web address names a host; a mail address someone at one.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 ? !url.path().contains(u'@')
                                                                                : url.host().isEmpty())
        return {};
    return text;
}

QString HelpAddresses::HomePage()
{
    return Checked(QString::fromUtf8(IRT_HOMEPAGE_URL), {QStringLiteral("http"), QStringLiteral("https")});
}

QString HelpAddresses::Support()
{
    return Checked(QString::fromUtf8(IRT_SUPPORT_URL),
                   {QStringLiteral("mailto"), QStringLiteral("http"), QStringLiteral("https")});
}
