#include "settings/core/IniFile.h"

#include "common/Notation.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>

namespace {

TIniFile::TBeforeCommitHook& beforeCommitHook()
{
    static TIniFile::TBeforeCommitHook hook;
    return hook;
}

QString unquote(const QString& trimmed)
{
    if (trimmed.size() >= 2) {
        const QChar first = trimmed.front();
        if ((first == u'"' || first == u'\'') && trimmed.back() == first)
            return trimmed.mid(1, trimmed.size() - 2);
    }
    return trimmed;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

QString decimalSeparator()
{
    return Notation::EffectiveDecimal();
}

} // namespace

// ---------------------------------------------------------------------------------------

EIniFileException::EIniFileException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString EIniFileException::Message() const
{
    return QString::fromStdString(what());
}

// ---------------------------------------------------------------------------------------

TIniFile::TIniFile() = default;

TIniFile::TIniFile(const QString& fileName, bool caseSensitive)
    : FFileName(fileName), FCaseSensitive(caseSensitive)
{
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        FFileExisted = true;
        if (file.size() > MaxFileSize) {
            // No settings or language file comes near this; do not load it and never replace it.
            FReadFailed = true;
            return;
        }
        LoadFromBytes(file.read(MaxFileSize + 1));
        if (file.error() != QFileDevice::NoError) {
            FLines.clear();
            FIndexValid = false;
            FReadFailed = true;
        }
    } else if (QFileInfo::exists(fileName)) {
        // Something is there that cannot be read: never replace it with a file built from nothing.
        FReadFailed = true;
    }
}

void TIniFile::SetCaseSensitive(bool value)
{
    FCaseSensitive = value;
    FIndexValid = false;
}

void TIniFile::SetBeforeCommitHook(TBeforeCommitHook hook)
{
    beforeCommitHook() = std::move(hook);
}

namespace {

// True when the last GB18030 sequence of bytes (one byte below 0x80, two bytes behind a lead
// byte 0x81-0xFE, or four when the second byte is a digit) runs past the end.
bool EndsInCutGb18030Sequence(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x81 || b == 0xFF) {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return true;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        const qsizetype len = (second >= 0x30 && second <= 0x39) ? 4 : 2;
        if (i + len > n)
            return true;
        i += len;
    }
    return false;
}

} // namespace

void TIniFile::LoadFromBytes(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        FEncoding = TEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        FEncoding = TEncoding::Utf16LE;
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        FEncoding = TEncoding::Utf16BE;
        QStringDecoder decoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(2));
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(bytes);
        FEncoding = TEncoding::Utf8;
        if (utf8.hasError()) {
            QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
            if (gb.isValid()) {
                text = gb.decode(bytes);
                // The decoder drops a multi-byte sequence cut off by the end of the file; keep
                // a replacement character in its place so a save does not silently lose it.
                if (EndsInCutGb18030Sequence(bytes))
                    text += QChar(QChar::ReplacementCharacter);
                FEncoding = TEncoding::GB18030;
            }
        }
    }
    Parse(text);
    FModified = false;
}

void TIniFile::Parse(const QString& text)
{
    FLines.clear();
    FIndexValid = false;
    FLineBreak = QStringLiteral("\r\n");

    // CR LF, LF and a lone CR all end a line; each line keeps its own ending for the write-back.
    bool firstBreak = true;
    bool inSection = false;
    qsizetype start = 0;
    const qsizetype length = text.size();
    while (start < length) {
        qsizetype stop = start;
        while (stop < length && text.at(stop) != u'\n' && text.at(stop) != u'\r')
            ++stop;
        qsizetype next = stop;
        if (next < length && text.at(next) == u'\r')
            ++next;
        if (next < length && text.at(next) == u'\n')
            ++next;
        TLine line;
        line.Raw = text.mid(start, stop - start);
        line.Break = text.mid(stop, next - stop);
        if (firstBreak && !line.Break.isEmpty()) {
            FLineBreak = line.Break;
            firstBreak = false;
        }
        const QString trimmed = line.Raw.trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.lastIndexOf(u']');
            if (close > 0) {
                line.Kind = TLineKind::Section;
                line.Name = trimmed.mid(1, close - 1).trimmed();
                inSection = true;
            }
        } else if (inSection && !trimmed.startsWith(u';')) {
            const qsizetype eq = trimmed.indexOf(u'=');
            if (eq > 0) {
                QString key = trimmed.left(eq).trimmed();
                if (!key.isEmpty()) {
                    line.Kind = TLineKind::Key;
                    line.Name = key;
                    line.Value = unquote(trimmed.mid(eq + 1).trimmed());
                }
            }
        }
        FLines.push_back(std::move(line));
        start = next;
    }
}

TIniFile::TLine TIniFile::NewLine(TLineKind kind, const QString& name, const QString& raw, const QString& value) const
{
    TLine line;
    line.Kind = kind;
    line.Name = name;
    line.Raw = raw;
    line.Value = value;
    line.Break = FLineBreak;
    return line;
}

QByteArray TIniFile::SaveToBytes() const
{
    QString text;
    for (const TLine& line : FLines) {
        text += line.Raw;
        text += line.Break;
    }
    switch (FEncoding) {
    case TEncoding::Utf8:
        return text.toUtf8();
    case TEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TEncoding::Utf16LE: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
    }
    case TEncoding::Utf16BE: {
        QStringEncoder encoder(QStringConverter::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(encoder.encode(text));
    }
    case TEncoding::GB18030: {
        QStringEncoder encoder("GB18030");
        if (encoder.isValid())
            return encoder.encode(text);
        return text.toUtf8();
    }
    }
    return text.toUtf8();
}

// --- Look-ups ------------------------------------------------------------------------------

QString TIniFile::Fold(const QString& name) const
{
    return FCaseSensitive ? name : name.toCaseFolded();
}

void TIniFile::BuildIndex() const
{
    if (FIndexValid)
        return;
    FSections.clear();
    FSectionByName.clear();
    for (size_t i = 0; i < FLines.size(); ++i) {
        const TLine& line = FLines[i];
        if (line.Kind == TLineKind::Section) {
            if (!FSections.empty())
                FSections.back().End = int(i);
            TSectionIndex section;
            section.Header = int(i);
            section.End = int(FLines.size());
            FSections.push_back(std::move(section));
        } else if (line.Kind == TLineKind::Key && !FSections.empty()) {
            const QString key = Fold(line.Name);
            auto& keys = FSections.back().Keys;
            if (!keys.contains(key))
                keys.insert(key, int(i));
        }
    }
    // QHash::insert replaces: walk backwards so the first section of a name wins.
    FSectionByName.clear();
    for (int s = int(FSections.size()) - 1; s >= 0; --s)
        FSectionByName.insert(Fold(FLines[size_t(FSections[size_t(s)].Header)].Name), s);
    FIndexValid = true;
}

const TIniFile::TSectionIndex* TIniFile::FindSection(const QString& section) const
{
    BuildIndex();
    const auto it = FSectionByName.constFind(Fold(section.trimmed()));
    if (it == FSectionByName.constEnd())
        return nullptr;
    return &FSections[size_t(it.value())];
}

int TIniFile::FindKey(const TSectionIndex& section, const QString& ident) const
{
    const auto it = section.Keys.constFind(Fold(ident.trimmed()));
    return it == section.Keys.constEnd() ? -1 : it.value();
}

bool TIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    const TSectionIndex* s = FindSection(section);
    return s && FindKey(*s, ident) >= 0;
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const TSectionIndex* s = FindSection(section);
    if (!s)
        return defaultValue;
    const int line = FindKey(*s, ident);
    return line < 0 ? defaultValue : FLines[size_t(line)].Value;
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    int value = 0;
    return StrToIntIni(ReadString(section, ident, QString()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const
{
    const QString text = ReadString(section, ident, QString());
    if (text.isEmpty())
        return defaultValue;
    double value = 0;
    return StrToFloatIni(text, value) ? value : defaultValue;
}

QStringList TIniFile::ReadSections() const
{
    BuildIndex();
    QStringList result;
    QSet<QString> seen;
    for (const TSectionIndex& s : FSections) {
        const QString& name = FLines[size_t(s.Header)].Name;
        const QString folded = Fold(name);
        if (!seen.contains(folded)) {
            seen.insert(folded);
            result << name;
        }
    }
    return result;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList result;
    for (const auto& pair : ReadSectionValues(section))
        result << pair.first;
    return result;
}

QList<QPair<QString, QString>> TIniFile::ReadSectionValues(const QString& section) const
{
    QList<QPair<QString, QString>> result;
    const TSectionIndex* s = FindSection(section);
    if (!s)
        return result;
    for (int i = s->Header + 1; i < s->End; ++i) {
        const TLine& line = FLines[size_t(i)];
        // Only the first occurrence of a key counts, as in every other read.
        if (line.Kind == TLineKind::Key && FindKey(*s, line.Name) == i)
            result.append({line.Name, line.Value});
    }
    return result;
}

// --- Writing -------------------------------------------------------------------------------

QString TIniFile::CleanText(const QString& text)
{
    QString result = text;
    result.replace(u'\r', u' ').replace(u'\n', u' ');
    return result;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const QString sectionName = CleanText(section).trimmed();
    const QString key = CleanText(ident).trimmed();
    const QString text = CleanText(value);
    const QString parsed = unquote(text.trimmed());

    const TSectionIndex* s = FindSection(sectionName);
    if (s) {
        const int existing = FindKey(*s, key);
        if (existing >= 0) {
            TLine& line = FLines[size_t(existing)];
            if (line.Value == parsed)
                return; // reads the same: keep the line as it is
            line.Raw = line.Name + u'=' + text;
            line.Value = parsed;
            FModified = true;
            return; // same key name: the index stays valid
        }
        int insertAt = s->Header + 1;
        for (int i = s->Header + 1; i < s->End; ++i)
            if (FLines[size_t(i)].Kind == TLineKind::Key)
                insertAt = i + 1;
        if (insertAt > 0 && FLines[size_t(insertAt - 1)].Break.isEmpty())
            FLines[size_t(insertAt - 1)].Break = FLineBreak; // it was the last line of the file
        FLines.insert(FLines.begin() + insertAt, NewLine(TLineKind::Key, key, key + u'=' + text, parsed));
    } else {
        if (!FLines.empty()) {
            if (FLines.back().Break.isEmpty())
                FLines.back().Break = FLineBreak;
            if (!FLines.back().Raw.trimmed().isEmpty())
                FLines.push_back(NewLine(TLineKind::Other, QString(), QString(), QString()));
        }
        FLines.push_back(NewLine(TLineKind::Section, sectionName, u'[' + sectionName + u']', QString()));
        FLines.push_back(NewLine(TLineKind::Key, key, key + u'=' + text, parsed));
    }
    FIndexValid = false;
    FModified = true;
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToStrIni(value));
}

void TIniFile::EraseSection(const QString& section)
{
    const QString wanted = Fold(section.trimmed());
    std::vector<TLine> kept;
    kept.reserve(FLines.size());
    bool erasing = false;
    bool changed = false;
    for (TLine& line : FLines) {
        if (line.Kind == TLineKind::Section)
            erasing = Fold(line.Name) == wanted;
        if (erasing)
            changed = true;
        else
            kept.push_back(std::move(line));
    }
    FLines = std::move(kept);
    FIndexValid = false;
    if (changed)
        FModified = true;
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const TSectionIndex* s = FindSection(section);
    if (!s)
        return;
    const QString wanted = Fold(ident.trimmed());
    const int header = s->Header;
    const int end = s->End;
    for (int i = end - 1; i > header; --i) {
        const TLine& line = FLines[size_t(i)];
        if (line.Kind == TLineKind::Key && Fold(line.Name) == wanted) {
            FLines.erase(FLines.begin() + i);
            FModified = true;
        }
    }
    FIndexValid = false;
}

void TIniFile::UpdateFile()
{
    const QString failure = QStringLiteral("Unable to write to %1").arg(FFileName);
    if (FFileName.isEmpty() || FReadFailed)
        throw EIniFileException(failure);
    const QByteArray bytes = SaveToBytes();
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EIniFileException(failure);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw EIniFileException(failure);
    }
    if (beforeCommitHook())
        beforeCommitHook()(FFileName); // may throw: QSaveFile then removes its temporary file
    if (!file.commit())
        throw EIniFileException(failure);
    FModified = false;
    FFileExisted = true;
}

// --- Text conversions ------------------------------------------------------------------------

bool TIniFile::StrToIntIni(const QString& input, int& value)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    quint64 magnitude = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return false;
            magnitude = magnitude * 16 + quint64(d);
            if (magnitude > 0xFFFFFFFFull)
                return false;
        }
        // Hexadecimal text covers the full 32 bits: $FFFFFFFF is -1.
        quint32 bits = quint32(magnitude);
        if (negative)
            bits = quint32(0) - bits;
        value = qint32(bits);
        return true;
    }
    for (; i < n; ++i) {
        if (!isAsciiDigit(text[i]))
            return false;
        magnitude = magnitude * 10 + quint64(text[i].unicode() - u'0');
        if (magnitude > 2147483648ull)
            return false;
    }
    if (!negative && magnitude > 2147483647ull)
        return false;
    value = negative ? int(-qint64(magnitude)) : int(magnitude);
    return true;
}

bool TIniFile::StrToFloatIni(const QString& input, double& value)
{
    const QString text = input.trimmed();
    const QString sep = decimalSeparator();
    QByteArray normal;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            normal += '-';
        ++i;
    }
    int mantissaDigits = 0;
    QByteArray intPart, fracPart;
    while (i < n && isAsciiDigit(text[i])) {
        intPart += char(text[i].unicode());
        ++i;
        ++mantissaDigits;
    }
    if (i < n && QStringView(text).mid(i).startsWith(sep)) {
        i += sep.size();
        while (i < n && isAsciiDigit(text[i])) {
            fracPart += char(text[i].unicode());
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    normal += intPart.isEmpty() ? QByteArray("0") : intPart;
    normal += '.';
    normal += fracPart.isEmpty() ? QByteArray("0") : fracPart;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        normal += 'e';
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            normal += char(text[i].unicode());
            ++i;
        }
        QByteArray exponent;
        bool anyDigit = false;
        while (i < n && isAsciiDigit(text[i])) {
            anyDigit = true;
            if (!exponent.isEmpty() || text[i] != u'0')
                exponent += char(text[i].unicode());
            if (exponent.size() > 5)
                return false; // |exponent| of 100000 or more: far out of range
            ++i;
        }
        if (!anyDigit)
            return false;
        normal += exponent.isEmpty() ? QByteArray("0") : exponent;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double result = normal.toDouble(&ok);
    if (!ok || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

QString TIniFile::FloatToStrIni(double value)
{
    QString text = Notation::FormatGeneral(value);
    text.replace(u'.', decimalSeparator());
    return text;
}
