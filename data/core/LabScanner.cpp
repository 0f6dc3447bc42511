#include "data/core/LabScanner.h"

#include "common/LegacyCodec.h"
#include "common/Notation.h"

#include <QStringDecoder>

namespace LabScan {

qint64 CountLines(const char* b, const char* e)
{
    qint64 n = 0;
    const char* p = b;
    while (p < e) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)));
        const char* stop = lf ? lf : e;
        // Lone CRs end lines too; a CR right before the LF belongs to a CR LF.
        const char* segEnd = (lf && stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        const char* s = p;
        while (s < segEnd) {
            const char* c = static_cast<const char*>(std::memchr(s, '\r', size_t(segEnd - s)));
            if (!c)
                break;
            ++n;
            s = c + 1;
        }
        if (!lf) {
            if (s < e)
                ++n; // text after the last line end
            break;
        }
        ++n;
        p = lf + 1;
    }
    return n;
}

QString DecodeUtf8(QByteArrayView bytes)
{
    QStringDecoder dec(QStringConverter::Utf8,
                       QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return dec.decode(bytes);
}

QString SpanText(TSpan s, TTextMode mode)
{
    if (s.ascii())
        return QString::fromLatin1(s.b, s.size());
    if (mode == TTextMode::Utf8)
        return DecodeUtf8(QByteArrayView(s.b, s.size()));
    return LegacyCodec::FromLegacy(QByteArrayView(s.b, s.size()));
}

bool NumberFormatDiffers()
{
    const QString sample = QStringLiteral("1,234.5");
    return Notation::ToLocal(sample) != sample;
}

} // namespace LabScan
