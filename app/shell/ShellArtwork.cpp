/*
 * Loads SVG pictures from the Qt resources and turns them into icons and a painted corner widget.
 * Command indexes map to picture names, names map to the resource path ":/icons/<name>.svg", and
 * the bytes read from there go into an icon engine that renders them afresh for each size and
 * pixel ratio asked for. Resources are registered once, before the first read, because every read
 * goes through ReadPicture. The corner widget reads its picture once into a static and scales it
 * on every paint.
 */
#include "app/shell/ShellArtwork.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>

// The resources live in a static library: register them before the first use.
static void InitShellResources()
{
    // The flag limits registration to the first call in the process; ReadPicture calls this before
    // each read.
    static bool done = false;
    if (!done) {
        done = true;
        Q_INIT_RESOURCE(irthermo);
    }
}

namespace {

// Renders one SVG picture at the size asked for; disabled icons come out grey and faint.
class TSvgIconEngine : public QIconEngine
{
public:
    // The engine keeps only the SVG bytes and parses them on each render, so clone just copies
    // those bytes into a new engine.
    explicit TSvgIconEngine(QByteArray svg) : FSvg(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Rendering in physical pixels keeps the icon sharp: with a ratio of 2, a 16 x 16 rect
        // gets a 32 x 32 image tagged with ratio 2, which drawImage fits back onto 16 x 16 logical
        // pixels. Without a device the ratio is 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage image = Render(rect.size() * ratio, mode);
        image.setDevicePixelRatio(ratio);
        painter->drawImage(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        return QPixmap::fromImage(Render(size, mode));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap is rendered at size times scale in physical pixels, for example 24 x 24 at
        // scale 1.5 becomes 36 x 36, and is then tagged with the scale so it lays out at 24 x 24.
        QPixmap result = pixmap(size * scale, mode, state);
        result.setDevicePixelRatio(scale);
        return result;
    }

    // A vector picture can be drawn at any size, so the size asked for is reported unchanged.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TSvgIconEngine(FSvg); }
    QString key() const override { return QStringLiteral("irthermo-svg"); }

private:
    QImage Render(const QSize& size, QIcon::Mode mode) const
    {
        // expandedTo turns a zero or empty request into at least 1 x 1, so the painter always gets
        // a valid image to draw on.
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(FSvg);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Rendering without a target rect stretches the picture over the whole image, whatever its
        // aspect ratio.
        renderer.render(&p);
        p.end();
        // Each pixel of a disabled icon becomes grey at half its luminance and half its alpha. In
        // premultiplied form the grey never exceeds the alpha, so the result stays valid: opaque
        // white (255, 255, 255, 255) becomes (127, 127, 127, 127).
        if (mode == QIcon::Disabled) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb c = line[x];
                    const int a = qAlpha(c) / 2;
                    const int g = qGray(c) / 2;
                    line[x] = qRgba(g, g, g, a);
                }
            }
        }
        return image;
    }

    QByteArray FSvg;
};

QByteArray ReadPicture(const QString& name)
{
    InitShellResources();
    QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
    // A missing or unreadable resource gives an empty array, which Icon turns into a null icon.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace ShellArtwork {

QString ImageName(int ImageIndex)
{
    static const char* const names[] = {"realtime", "import",     "open",   "save",  "export",
                                        "print",    "printsetup", "config", "close", "exit"};
    // Any index outside 0 to 9, such as -1 for a command without a picture, gives an empty name.
    if (ImageIndex < 0 || ImageIndex >= static_cast<int>(std::size(names)))
        return {};
    return QString::fromLatin1(names[ImageIndex]);
}

QIcon Icon(const QString& Name)
{
    QByteArray svg = ReadPicture(Name);
    // No bytes means no such resource; a null icon is returned in place of an engine that would
    // render nothing.
    if (svg.isEmpty())
        return {};
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new TSvgIconEngine(std::move(svg)));
}

QIcon ActionIcon(int ImageIndex)
{
    const QString name = ImageName(ImageIndex);
    // An empty name yields a null icon without any resource access.
    return name.isEmpty() ? QIcon() : Icon(name);
}

QIcon ProgramIcon()
{
    return Icon(QStringLiteral("irthermo"));
}

} // namespace ShellArtwork

TClientPicture::TClientPicture(QWidget* parent) : QWidget(parent)
{
    // Mouse events go through to whatever lies beneath, so the picture never takes clicks meant
    // for the client area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

QSize TClientPicture::sizeHint() const
{
    return {320, 220};
}

void TClientPicture::paintEvent(QPaintEvent*)
{
    // The static means the resource is read once, on the first paint of any instance, and then
    // shared by all of them.
    static const QByteArray svg = ReadPicture(QStringLiteral("client"));
    QSvgRenderer renderer(svg);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Stretched proportionally into the widget, kept in its bottom-right corner.
    QSizeF picture = renderer.defaultSize();
    // The picture is scaled to fit and then moved so its bottom-right corner meets the widget's: a
    // 200 x 100 picture in a 320 x 220 widget becomes 320 x 160, drawn from (0, 60).
    picture.scale(size(), Qt::KeepAspectRatio);
    renderer.render(&p, QRectF(QPointF(width() - picture.width(), height() - picture.height()), picture));
}
