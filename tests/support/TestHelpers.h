#pragma once

#include "common/Notation.h"
#include "common/Temperature.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <locale.h>
#include <ostream>
#include <string>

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

// Whether the C library has the locale `name` ("de_DE.UTF-8"). A program started in a locale
// the machine lacks runs in "C" without a word, so a test that needs one checks it first:
//   ASSERT_TRUE(LocaleInstalled("de_DE.UTF-8")) << LocaleMissing("de_DE.UTF-8");
inline bool LocaleInstalled(const char* name)
{
    const locale_t l = ::newlocale(LC_ALL_MASK, name, locale_t(nullptr));
    if (!l)
        return false;
    ::freelocale(l);
    return true;
}

inline std::string LocaleMissing(const char* name)
{
    // Put together in one append: gcc 12 sees the inlined moves of `string + literal` chains as
    // writes past the short-string buffer (-Warray-bounds) once the headers are precompiled.
    std::string text("the locale ");
    text.append(name).append(" is not installed on this machine (`locale -a`); "
                             "scripts/install-deps.sh generates it");
    return text;
}

// The C library's locale of the whole process, as Qt sets it at start from LANG or LC_ALL,
// switched for one test and restored after it. Qt's own number conversions are not touched.
class ProcessLocaleGuard
{
public:
    explicit ProcessLocaleGuard(const char* name) : FPrevious(::setlocale(LC_ALL, nullptr))
    {
        FOk = ::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocaleGuard() { ::setlocale(LC_ALL, FPrevious.c_str()); }
    ProcessLocaleGuard(const ProcessLocaleGuard&) = delete;
    ProcessLocaleGuard& operator=(const ProcessLocaleGuard&) = delete;

    bool Ok() const { return FOk; }

private:
    std::string FPrevious;
    bool FOk = false;
};
