#pragma once

#include "common/Notation.h"
#include "common/Temperature.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Failed comparisons of texts show the text, not its code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Whole-file reads and writes for tests that compare bytes on disk.
inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

// Restores the number separators after a test changed them. Given a decimal separator, it
// also sets that one with the other standard mark as thousands separator.
class SeparatorGuard
{
public:
    SeparatorGuard() : FDecimal(Notation::Decimal()), FThousand(Notation::Thousand()) {}
    explicit SeparatorGuard(const QString& decimalSep) : SeparatorGuard()
    {
        Notation::SetSeparators(decimalSep, decimalSep == QLatin1String(",") ? "." : ",");
    }
    ~SeparatorGuard() { Notation::SetSeparators(FDecimal, FThousand); }
    SeparatorGuard(const SeparatorGuard&) = delete;
    SeparatorGuard& operator=(const SeparatorGuard&) = delete;

private:
    QString FDecimal;
    QString FThousand;
};
