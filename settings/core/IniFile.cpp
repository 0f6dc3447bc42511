#include "settings/core/IniFile.h"

#include "common/FileErrors.h"
#include "common/LegacyCodec.h"
#include "common/Notation.h"
#include "common/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

namespace {

QString unquote(const QString& trimmed)
{
    if (trimmed.size() >= 2) {
        const QChar first = trimmed.front();
        if ((first == u'"' || first == u'\'') && trimmed.back() == first)
            return trimmed.mid(1, trimmed.size() - 2);
    }
    return trimmed;
}

bool IsAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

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

EIniFileException::EIniFileException(const QString& message, const QString& reason)
    : std::runtime_error(message.toStdString()),
      FReason(reason)
{
}

QString EIniFileException::Message() const
{
    return QString::fromStdString(what());
}

// ---------------------------------------------------------------------------------------

TIniFile::TIniFile() = default;

namespace {

// Reads what file holds, but no more than limit bytes: a regular file in one piece of its
// size, a device or pipe (whose size is unknown) in growing pieces until it ends. False when
// there is more than limit bytes or reading fails; error then says why.
bool ReadAtMost(QFile& file, qint64 limit, QByteArray& bytes, QString& error)
{
    const QString tooLarge = QStringLiteral("the file is larger than %1 MiB").arg(limit / (1024 * 1024));
    const qint64 size = file.size();
    if (size > limit) {
        error = tooLarge;
        return false;
    }
    bytes.clear();
    qint64 length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > limit) {
                bytes.clear();
                error = tooLarge;
                return false;
            }
            // One byte more than a regular file holds, so the end shows without another piece.
            const qint64 grown = length == 0 ? (size > 0 ? size + 1 : 64 * 1024) : length * 2;
            bytes.resize(qsizetype(std::min(grown, limit + 1)));
        }
        errno = 0;
        const qint64 n = file.read(bytes.data() + length, bytes.size() - length);
        if (n < 0) {
            error = FileErrors::Describe(file, errno);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        length += n;
    }
    bytes.truncate(qsizetype(length));
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& fileName, bool caseSensitive) : FFileName(fileName), FCaseSensitive(caseSensitive)
{
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Something that is there but cannot be read, or a name Qt cannot spell: never replace
        // it with a file built from nothing. A file that is merely missing is no error.
        const int openErrno = errno;
        const QString undecodable = FileErrors::UndecodableName(fileName);
        if (QFileInfo::exists(fileName) || !undecodable.isEmpty()) {
            FReadFailed = true;
            FReadError = undecodable.isEmpty() ? FileErrors::Describe(file, openErrno) : undecodable;
        }
        return;
    }
    FFileExisted = true;
    QByteArray bytes;
    if (!ReadAtMost(file, MaxFileSize, bytes, FReadError)) {
        // No settings or language file comes near the limit: do not load it, never replace it.
        FReadFailed = true;
        return;
    }
    LoadFromBytes(bytes);
}

void TIniFile::SetCaseSensitive(bool value)
{
    FCaseSensitive = value;
    FIndexValid = false;
}

namespace {

// Cuts bytes into lines at CR LF, LF and a lone CR, reading code units of unitSize bytes
// (2: UTF-16 in the given byte order). Calls take(line bytes, line ending) for every line. A
// last byte that makes no whole unit (UTF-16 cut short) belongs to the last line.
template <class TTake>
void SplitLines(QByteArrayView bytes, int unitSize, bool littleEndian, TTake take)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size() - bytes.size() % unitSize;
    auto unitAt = [&](qsizetype i) -> char16_t {
        if (unitSize == 1)
            return p[i];
        return littleEndian ? char16_t(p[i] | (p[i + 1] << 8)) : char16_t((p[i] << 8) | p[i + 1]);
    };
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype stop = start;
        while (stop < n && unitAt(stop) != u'\n' && unitAt(stop) != u'\r')
            stop += unitSize;
        if (stop >= n) {
            take(bytes.sliced(start), QString());
            break;
        }
        qsizetype next = stop;
        QString ending;
        if (next < n && unitAt(next) == u'\r') {
            next += unitSize;
            ending += u'\r';
        }
        if (next < n && unitAt(next) == u'\n') {
            next += unitSize;
            ending += u'\n';
        }
        take(bytes.sliced(start, stop - start), ending);
        start = next;
    }
}

} // namespace

void TIniFile::LoadFromBytes(const QByteArray& bytes)
{
    FLines.clear();
    FIndexValid = false;

    const LegacyCodec::TBom bom = LegacyCodec::DetectBom(bytes);
    QByteArrayView body = QByteArrayView(bytes).sliced(LegacyCodec::BomLength(bom));
    // Made only for a file that needs it: opening the converter costs more than reading a
    // small file.
    std::optional<QStringDecoder> gb;
    switch (bom) {
    case LegacyCodec::TBom::Utf8:
        FEncoding = TEncoding::Utf8Bom;
        break;
    case LegacyCodec::TBom::Utf16LE:
        FEncoding = TEncoding::Utf16LE;
        break;
    case LegacyCodec::TBom::Utf16BE:
        FEncoding = TEncoding::Utf16BE;
        break;
    case LegacyCodec::TBom::None:
        FEncoding = TEncoding::Utf8;
        if (!LegacyCodec::IsValidUtf8(body)) {
            gb.emplace("GB18030", QStringConverter::Flag::Stateless);
            if (gb->isValid())
                FEncoding = TEncoding::GB18030;
        }
        // No text in another encoding starts with the bytes of a UTF-16 mark: when the rest
        // does not fit (a file cut short at an odd byte, half a surrogate pair), it is damaged
        // UTF-16 all the same. Read so, its lines and their damage keep their bytes on a save.
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
            FEncoding = bytes.startsWith("\xFF\xFE") ? TEncoding::Utf16LE : TEncoding::Utf16BE;
            body = QByteArrayView(bytes).sliced(2);
        }
        break;
    }
    const bool utf16 = FEncoding == TEncoding::Utf16LE || FEncoding == TEncoding::Utf16BE;
    const bool littleEndian = FEncoding == TEncoding::Utf16LE;
    SplitLines(body, utf16 ? 2 : 1, littleEndian, [&](QByteArrayView lineBytes, const QString& ending) {
        TLine line;
        if (utf16) {
            line.Raw = LegacyCodec::DecodeUtf16(lineBytes, littleEndian); // a half unit: U+FFFD
        } else if (FEncoding == TEncoding::GB18030) {
            line.Raw = gb->decode(lineBytes);
            // The decoder drops a multi-byte sequence cut off by the end of the line; keep a
            // replacement character in its place so that a changed line does not silently lose it.
            if (LegacyCodec::EndsInCutSequence(lineBytes, true))
                line.Raw += QChar(QChar::ReplacementCharacter);
        } else {
            line.Raw = QString::fromUtf8(lineBytes);
        }
        line.Break = ending;
        line.Read = lineBytes.toByteArray();
        line.Unchanged = true;
        FLines.push_back(std::move(line));
    });
    Classify();
    FModified = false;
}

void TIniFile::Classify()
{
    FIndexValid = false;
    FLineBreak = QStringLiteral("\r\n");
    bool firstBreak = true;
    bool inSection = false;
    for (TLine& line : FLines) {
        if (firstBreak && !line.Break.isEmpty()) {
            FLineBreak = line.Break;
            firstBreak = false;
        }
        line.Kind = TLineKind::Other;
        line.Name.clear();
        line.Value.clear();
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

void TIniFile::SetRaw(TLine& line, const QString& raw)
{
    line.Raw = raw;
    line.Read.clear();
    line.Unchanged = false;
}

QByteArray TIniFile::Encode(const QString& text) const
{
    if (text.isEmpty())
        return QByteArray();
    switch (FEncoding) {
    case TEncoding::Utf8:
    case TEncoding::Utf8Bom:
        break;
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
        QStringEncoder encoder(FEncoding == TEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return encoder.encode(text);
    }
    case TEncoding::GB18030: {
        QStringEncoder encoder("GB18030");
        if (encoder.isValid())
            return encoder.encode(text);
        break;
    }
    }
    return text.toUtf8();
}

QByteArray TIniFile::SaveToBytes() const
{
    QByteArray bytes;
    switch (FEncoding) {
    case TEncoding::Utf8Bom:
        bytes = QByteArray("\xEF\xBB\xBF");
        break;
    case TEncoding::Utf16LE:
        bytes = QByteArray("\xFF\xFE");
        break;
    case TEncoding::Utf16BE:
        bytes = QByteArray("\xFE\xFF");
        break;
    case TEncoding::Utf8:
    case TEncoding::GB18030:
        break;
    }
    // Unchanged lines go out as read; the text between them is encoded in one piece.
    const bool utf16 = FEncoding == TEncoding::Utf16LE || FEncoding == TEncoding::Utf16BE;
    QString pending;
    auto flush = [&] {
        // Half a unit at the end of a file cut short: when text follows, it goes out as the
        // replacement character it was read as, or everything after it would be read out of
        // step. (Completed with a zero byte instead, a lone "]" would end a section's name
        // somewhere else the next time.)
        if (utf16 && !pending.isEmpty() && bytes.size() % 2) {
            bytes.chop(1);
            bytes += Encode(QString(QChar::ReplacementCharacter));
        }
        bytes += Encode(pending);
        pending.clear();
    };
    for (const TLine& line : FLines) {
        if (line.Unchanged) {
            flush();
            bytes += line.Read;
        } else {
            pending += line.Raw;
        }
        pending += line.Break;
    }
    flush();
    // A file read as GB18030 whose only bytes that are no UTF-8 were in lines now changed
    // would read back as UTF-8, and its other lines as other characters: then the text goes
    // out as UTF-8 behind a mark, which reads back as it is now.
    if (FEncoding == TEncoding::GB18030 && !IsAscii(bytes) && LegacyCodec::IsValidUtf8(bytes)) {
        QString text;
        for (const TLine& line : FLines)
            text += line.Raw + line.Break;
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    return bytes;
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
            SetRaw(line, line.Name + u'=' + text);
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
    if (FFileName.isEmpty())
        throw EIniFileException(failure);
    if (FReadFailed)
        throw EIniFileException(failure, FReadError);
    const QByteArray bytes = SaveToBytes();
    TSafeFileWriter writer(FFileName);
    if (!writer.Open() || !writer.Write(bytes))
        throw EIniFileException(failure, writer.Reason());
    if (FBeforeCommit)
        FBeforeCommit(FFileName); // may throw: the writer then drops its temporary file
    if (!writer.Commit())
        throw EIniFileException(failure, writer.Reason());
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
    return StrToFloatIni(input, decimalSeparator(), value);
}

bool TIniFile::StrToFloatIni(const QString& input, const QString& separator, double& value)
{
    const QString text = input.trimmed();
    const QString sep = separator.isEmpty() ? QStringLiteral(".") : separator;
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
