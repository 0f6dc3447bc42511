/*
 * Paints a line chart of several series into any rectangle on any QPainter. The constructor scans
 * every reading once to fix the key range (reading indices) and the padded value range; these four
 * bounds never change afterwards and every later call reads them. PlotRect reserves margins for
 * the title, tick labels and axis titles, and both Paint and Map place points inside it. Paint
 * draws the title, the grid with its tick labels, the axis titles, then each series through
 * PaintSeries, then the limit lines, the frame and the legend. PaintSeries passes a long series
 * through ChartEnvelope so that it keeps only a few points per pixel column.
 */
#include "data/paint/ChartPainter.h"

#include "data/core/ChartEnvelope.h"
#include "data/core/MeasureTable.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Qt tries these families in order, and later ones supply glyphs that earlier ones lack; the size
// is set later through Sized.
QFont ChartFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Tahoma"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    return font;
}

QFont Sized(const QFont& font, double pixels, bool bold = false)
{
    QFont result(font);
    // The size is clamped to at least 1 pixel, so a tiny rect still yields a usable font.
    result.setPixelSize(std::max(1, qRound(pixels)));
    result.setBold(bold);
    return result;
}

// The step of Ticks(lower, upper, maxTicks).
double TickStep(double lower, double upper, int maxTicks)
{
    // Worked example: 0..37 with 8 ticks gives raw 4.625, magnitude 1, norm 4.625, factor 5, so
    // the step is 5. A span of 0.7 with 8 ticks gives raw 0.0875, magnitude 0.01, norm 8.75,
    // factor 10, so the step is 0.1.
    const double span = upper - lower;
    // An empty, inverted, NaN or infinite span falls back to a step of 1.
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    // A maxTicks below 1 counts as 1, so the division is never by zero.
    const double raw = span / std::max(1, maxTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    const double factor = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10;
    return factor * magnitude;
}

QVector<double> TicksOfStep(double lower, double upper, double step);

} // namespace

TChartPainter::TChartPainter(TPicture picture) : Font(ChartFont()), FPicture(std::move(picture))
{
    // The ranges: every reading, and a limit when it lies near them (within one span of the
    // readings), so that limits far beyond the curve do not squeeze it into a line.
    double lo = 0;
    double hi = 0;
    bool any = false;
    // The longest series fixes the key range, because keys are reading indices 0..longest-1 that
    // all series share.
    qint64 longest = 0;
    for (const TSeries& s : FPicture.Series) {
        longest = std::max(longest, s.Count);
        for (qint64 i = 0; i < s.Count; ++i) {
            const double v = s.Value(i);
            // NaN and infinite readings are skipped, so they never widen the range.
            if (!std::isfinite(v))
                continue;
            if (!any) {
                lo = hi = v;
                any = true;
            } else {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    // With no finite reading at all, the range defaults to 0..1.
    if (!any) {
        lo = 0;
        hi = 1;
    }
    if (FPicture.LimitLines) {
        // Reach is at least 1, so flat readings still admit a nearby limit. For readings 20..25
        // the reach is 5: a high limit of 29 lies within 30 and widens hi to 29, while a limit of
        // 100 is left out.
        const double reach = std::max(hi - lo, 1.0);
        for (double limit : {FPicture.LowLimit, FPicture.HighLimit})
            if (std::isfinite(limit) && limit >= lo - reach && limit <= hi + reach) {
                lo = std::min(lo, limit);
                hi = std::max(hi, limit);
            }
    }
    // The range is padded by 5% of its span on each side. Flat readings at 20 have no span, so the
    // pad is max(1, 1) = 1 and the range is 19..21.
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::fabs(hi) * 0.05);
    FValueMin = lo - pad;
    FValueMax = hi + pad;
    FKeyMin = 0;
    // The key maximum is at least 1, so FKeyMax - FKeyMin is never zero in Map, Paint or
    // PaintSeries, even for an empty or single-reading series.
    FKeyMax = std::max<qint64>(1, longest - 1);
}

const QVector<QColor>& TChartPainter::SeriesColors()
{
    // The function-local static is built once on first use, so the returned reference stays valid.
    static const QVector<QColor> colors = {
        QColor(0xFF0000), QColor(0xFF00FF), QColor(0x00FF00), QColor(0x0000FF), QColor(0x00FFFF), QColor(0xFFFF00),
        QColor(0x008080), QColor(0x008000), QColor(0x800000), QColor(0x808000), QColor(0x000080), QColor(0x800080),
    };
    return colors;
}

TChartPainter::TPicture TChartPainter::TablePicture(const TMeasureTable& table, TTempUnit unit,
                                                    const QStringList& names)
{
    TPicture picture;
    // Each table group becomes one series, with colours cycling through SeriesColors.
    for (int g = 0; g < table.GroupCount(); ++g) {
        TSeries s;
        s.Name = names.value(g);
        if (s.Name.isEmpty())
            s.Name = QStringLiteral("Readings %1").arg(g + 1);
        s.Color = SeriesColors()[g % SeriesColors().size()];
        int first = 0;
        int count = 0;
        // When the group is one contiguous run of rows, reading i is simply row first + i.
        if (table.GroupRange(g, first, count)) {
            s.Count = count;
            // The table is captured by reference, so it must outlive every painting of this
            // picture.
            s.Value = [&table, unit, first](qint64 i) { return table.DisplayValue(first + int(i), unit); };
        } else {
            // Otherwise the group's row indices are collected once into a shared vector. Copies of
            // the TSeries share it, and the lambda keeps it alive.
            auto rows = std::make_shared<std::vector<int>>();
            table.ForEachRowOfGroup(g, [&rows](int row) { rows->push_back(row); });
            s.Count = qint64(rows->size());
            s.Value = [&table, unit, rows](qint64 i) { return table.DisplayValue((*rows)[size_t(i)], unit); };
        }
        picture.Series << s;
    }
    return picture;
}

namespace {

// Every multiple of step in [lower, upper].
QVector<double> TicksOfStep(double lower, double upper, double step)
{
    QVector<double> ticks;
    // An inverted or non-finite range yields no ticks.
    if (!(upper >= lower) || !std::isfinite(lower) || !std::isfinite(upper))
        return ticks;
    // The loop starts at the first multiple of step at or above lower. The 1e-9 tolerances keep a
    // bound that is a multiple up to rounding (for example 0.3 with step 0.1). The 1000-tick cap
    // bounds the loop for a tiny step.
    for (double t = std::ceil(lower / step - 1e-9) * step; t <= upper + step * 1e-9 && ticks.size() < 1000; t += step)
        ticks << (std::fabs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

} // namespace

QVector<double> TChartPainter::Ticks(double lower, double upper, int maxTicks)
{
    return TicksOfStep(lower, upper, TickStep(lower, upper, maxTicks));
}

QString TChartPainter::TickLabel(double value, double step)
{
    // Decimals are ceil(-log10(step)), capped at 6. Step 0.5 gives 1 decimal, step 0.05 gives 2,
    // and step 0.1 gives exactly 1 because of the -1e-9. Any step of 1 or more gives 0.
    const int decimals = step >= 1 ? 0 : std::min(6, int(std::ceil(-std::log10(step) - 1e-9)));
    return QString::number(value, 'f', decimals);
}

double TChartPainter::TextPixels(const QRectF& rect) const
{
    if (FontPixels > 0)
        return FontPixels;
    // Without a fixed size, text scales with the smaller of height/40 and width/70, clamped to
    // 6..64. A rect of 800 by 600 gives min(15, 11.43) = 11.43 px.
    return std::clamp(std::min(rect.height() / 40.0, rect.width() / 70.0), 6.0, 64.0);
}

QRectF TChartPainter::PlotRect(const QRectF& rect) const
{
    const double px = TextPixels(rect);
    const QFontMetricsF body(Sized(Font, px));
    // With no title, the top margin is a single text height; otherwise it is 1.5 lines of the 1.3x
    // bold title font.
    const double titleHeight = FPicture.Title.isEmpty() ? px
                                                        : QFontMetricsF(Sized(Font, px * 1.3, true)).height() * 1.5;
    double labelWidth = 0;
    // These are the same 8-tick step and ticks that Paint draws, so the measured label width fits
    // the labels that are actually painted.
    const double vStep = TickStep(FValueMin, FValueMax, 8);
    for (double t : Ticks(FValueMin, FValueMax, 8))
        labelWidth = std::max(labelWidth, body.horizontalAdvance(TickLabel(t, vStep)));
    // The left margin holds, from left to right, the rotated value title band, the widest tick
    // label and a gap of one text size.
    const double left = (FPicture.ValueTitle.isEmpty() ? 0 : body.height() * 1.4) + labelWidth + px;
    // The bottom margin holds the key tick labels, plus the key title when there is one.
    const double bottom = body.height() * (FPicture.KeyTitle.isEmpty() ? 1.6 : 3.0);
    const double right = px * 1.5;
    // Width and height are kept at least 1, so the value and key scales never become zero.
    return QRectF(rect.left() + left, rect.top() + titleHeight, std::max(1.0, rect.width() - left - right),
                  std::max(1.0, rect.height() - titleHeight - bottom));
}

QPointF TChartPainter::Map(const QRectF& rect, double key, double value) const
{
    const QRectF plot = PlotRect(rect);
    // The mapping is linear in both axes, and y is flipped because device y grows downwards.
    // PlotRect is recomputed on each call.
    const double x = plot.left() + (key - FKeyMin) / (FKeyMax - FKeyMin) * plot.width();
    const double y = plot.bottom() - (value - FValueMin) / (FValueMax - FValueMin) * plot.height();
    return {x, y};
}

void TChartPainter::PaintSeries(QPainter& painter, const QRectF& plot, const TSeries& series, double width) const
{
    // An empty series, or one with no accessor, draws nothing.
    if (series.Count <= 0 || !series.Value)
        return;
    // There is one envelope column per device pixel of plot width.
    const int columns = std::max(1, int(std::ceil(plot.width())));
    // Indices are int here, so at most INT_MAX readings of a series are drawn.
    const int n = int(std::min<qint64>(series.Count, std::numeric_limits<int>::max()));
    const double kx = plot.width() / (FKeyMax - FKeyMin);
    const double ky = plot.height() / (FValueMax - FValueMin);
    QPolygonF line;
    auto key = [](int i) { return double(i); };
    auto value = [&series](int i) { return series.Value(i); };
    // Select receives each index's key and a callback for the extremes of an index span. Each
    // index it chooses is mapped and appended to line by the last callback.
    ChartEnvelope::Select(
        0, n, FKeyMin, FKeyMax, columns, 4 * columns, key,
        [&value](int from, int to, int& lo, int& hi) { ChartEnvelope::ScanExtremes(from, to, value, lo, hi); },
        [&](int i) {
            // Values are clamped to one span beyond each end of the value range, so coordinates
            // stay moderate while still leaving the clip. For a range of 19..21, values are
            // clamped to 17..23.
            const double v = std::clamp(value(i), FValueMin - (FValueMax - FValueMin),
                                        FValueMax + (FValueMax - FValueMin));
            line << QPointF(plot.left() + (i - FKeyMin) * kx, plot.bottom() - (v - FValueMin) * ky);
        });
    QPen pen(series.Color);
    pen.setWidthF(std::max(1.0, width));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap); // the pieces below meet without a notch
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A single point has no segment to stroke, so it is drawn as a point instead.
    if (line.size() == 1) {
        painter.drawPoint(line.first());
        return;
    }
    // As paths: vector devices keep them (an SVG "path" with its data). In pieces of 64
    // points, each joined to the next: one long zigzag of an envelope costs a raster
    // device many times more to fill as one outline.
    constexpr int Piece = 64;
    // Pieces start at 0, 64, 128 and so on, and each takes 65 points, sharing its last point with
    // the next piece. For 130 points the pieces are 0..64, 64..128 and 128..129. The loop stops
    // once fewer than two points remain.
    for (qsizetype from = 0; from + 1 < line.size(); from += Piece) {
        QPainterPath path;
        path.addPolygon(line.mid(from, Piece + 1));
        painter.drawPath(path);
    }
}

void TChartPainter::Paint(QPainter& painter, const QRectF& rect) const
{
    const double px = TextPixels(rect);
    const QFont body = Sized(Font, px);
    const QFontMetricsF metrics(body);
    const QRectF plot = PlotRect(rect);
    // The outer save and the restore at the end return the caller's painter state unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    if (!FPicture.Title.isEmpty()) {
        painter.setFont(Sized(Font, px * 1.3, true));
        painter.setPen(Qt::black);
        // The title is centred in the band between the top of rect and the top of the plot.
        painter.drawText(QRectF(rect.left(), rect.top(), rect.width(), plot.top() - rect.top()), Qt::AlignCenter,
                         FPicture.Title);
    }

    // Grid and tick labels.
    const double thin = std::max(1.0, px / 16.0);
    painter.setFont(body);
    const double vStep = TickStep(FValueMin, FValueMax, 8);
    for (double t : Ticks(FValueMin, FValueMax, 8)) {
        // This uses the same value mapping as Map.
        const double y = plot.bottom() - (t - FValueMin) / (FValueMax - FValueMin) * plot.height();
        painter.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), thin));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(QPen(Qt::black, thin));
        painter.drawLine(QPointF(plot.left() - px * 0.4, y), QPointF(plot.left(), y));
        painter.drawText(
            QRectF(rect.left(), y - metrics.height() / 2, plot.left() - rect.left() - px * 0.5, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, TickLabel(t, vStep));
    }
    // Roughly one key tick per eight text sizes of plot width, and never fewer than 2.
    const int keyTicks = std::max(2, int(plot.width() / (px * 8)));
    // The key step is at least 1 because keys are whole reading indices, so the labels never show
    // fractions.
    const double kStep = std::max(1.0, TickStep(FKeyMin, FKeyMax, keyTicks));
    for (double t : TicksOfStep(FKeyMin, FKeyMax, kStep)) {
        const double x = plot.left() + (t - FKeyMin) / (FKeyMax - FKeyMin) * plot.width();
        painter.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), thin));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(QPen(Qt::black, thin));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + px * 0.4));
        // Each key label sits in a box 12 text sizes wide, centred on its tick.
        painter.drawText(QRectF(x - px * 6, plot.bottom() + px * 0.5, px * 12, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, TickLabel(t, kStep));
    }
    if (!FPicture.KeyTitle.isEmpty())
        painter.drawText(
            QRectF(plot.left(), plot.bottom() + metrics.height() * 1.5, plot.width(), metrics.height() * 1.4),
            Qt::AlignCenter, FPicture.KeyTitle);
    if (!FPicture.ValueTitle.isEmpty()) {
        painter.save();
        // The origin moves to the left edge at the plot's vertical centre and turns -90 degrees,
        // so the value title reads upwards. Its rect is centred on the origin along the plot's
        // height.
        painter.translate(rect.left() + metrics.height() * 0.2, plot.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), metrics.height() * 1.2), Qt::AlignCenter,
                         FPicture.ValueTitle);
        painter.restore();
    }

    // The series, clipped to the plot, then the limits above them.
    painter.save();
    // The clip keeps clamped points and limit lines inside the plot. The restore below lifts it
    // before the frame and legend are drawn.
    painter.setClipRect(plot);
    for (const TSeries& s : FPicture.Series)
        PaintSeries(painter, plot, s, px / 6.0);
    if (FPicture.LimitLines) {
        const std::pair<double, QColor> limits[] = {{FPicture.LowLimit, FPicture.LowColor},
                                                    {FPicture.HighLimit, FPicture.HighColor}};
        for (const auto& [limit, color] : limits) {
            // A limit outside the drawn value range is skipped, and a NaN limit fails both
            // comparisons and is skipped as well.
            if (!(limit >= FValueMin && limit <= FValueMax))
                continue;
            QPen pen(color, std::max(1.0, px / 7.0), Qt::DashLine);
            painter.setPen(pen);
            const double y = plot.bottom() - (limit - FValueMin) / (FValueMax - FValueMin) * plot.height();
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    painter.restore();
    painter.setPen(QPen(Qt::black, thin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // The legend: a line of each series' colour and its name, top right inside the plot.
    if (!FPicture.Series.isEmpty()) {
        const double row = metrics.height() * 1.2;
        const double sample = px * 2;
        double width = 0;
        for (const TSeries& s : FPicture.Series)
            width = std::max(width, metrics.horizontalAdvance(s.Name));
        // The legend lists at most as many rows as fit in the plot height, minus one, and at least
        // 1. Series beyond that count are left out of the legend.
        const int shown = int(std::min<qsizetype>(FPicture.Series.size(), std::max(1, int(plot.height() / row) - 1)));
        // The box is anchored at the plot's top right. It is wide enough for the longest name plus
        // the colour sample and margins.
        const QRectF box(plot.right() - width - sample - px * 2.2, plot.top() + px * 0.6, width + sample + px * 1.6,
                         row * shown + px * 0.4);
        painter.setPen(QPen(Qt::black, thin));
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRect(box);
        for (int i = 0; i < shown; ++i) {
            const TSeries& s = FPicture.Series[i];
            const double y = box.top() + px * 0.2 + row * i + row / 2;
            painter.setPen(QPen(s.Color, std::max(1.0, px / 6.0)));
            painter.drawLine(QPointF(box.left() + px * 0.5, y), QPointF(box.left() + px * 0.5 + sample, y));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(box.left() + px + sample, y - row / 2, width + px, row),
                             Qt::AlignLeft | Qt::AlignVCenter, s.Name);
        }
    }
    painter.restore();
}
