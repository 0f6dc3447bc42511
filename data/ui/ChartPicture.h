#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class TDataChart;

// The chart as a picture: a PNG image, an SVG drawing or a PDF page of a chosen size in pixels
// (the PDF page measures as many points), always in the paper look (white, as printed),
// whatever the desktop's colours.
namespace ChartPicture {

enum class TFormat { Png, Svg, Pdf };

// The format a file name asks for by its extension (any case); nothing for another one.
std::optional<TFormat> FormatOf(const QString& fileName);
// The extension of a format, "png".
QString Suffix(TFormat format);
// The name filter of the save dialog: PNG first, then SVG and PDF.
QString Filter();
// fileName, or fileName with ".png" added when its extension names no picture format (a name
// that is there and is no file, a pipe or a device, stays as it is).
QString PictureName(const QString& fileName);

// The chart drawn at size.
QImage Image(TDataChart& chart, QSize size);
// The file's bytes; empty, with the reason in errorText, when they could not be made.
QByteArray Bytes(TDataChart& chart, QSize size, TFormat format, QString& errorText);
// Writes the picture to fileName, in the format of its extension, through the safe writer: a
// file is replaced only once the new one is complete. Refuses a name that is there and is no
// file (a folder, a pipe, a device): a picture is never written into one. False, with a
// "Cannot write ..." text in errorText, when nothing was written.
bool Save(TDataChart& chart, const QString& fileName, QSize size, QString& errorText);

} // namespace ChartPicture
