#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

// The window's own artwork, drawn as SVG and rendered at whatever size and pixel density the
// screen asks for, so it stays sharp on high-DPI screens.
namespace ShellArtwork {

// The images of the commands in image-index order (0 real-time measure ... 9 exit).
QString ImageName(int ImageIndex);
// An icon from ":/icons/<Name>.svg"; a null icon when there is no such picture.
QIcon Icon(const QString& Name);
// The icon of the command with this image index; a null icon for -1.
QIcon ActionIcon(int ImageIndex);
// The program's own icon.
QIcon ProgramIcon();

} // namespace ShellArtwork

// The decorative picture in the corner of the empty client area.
class TClientPicture : public QWidget
{
    Q_OBJECT

public:
    explicit TClientPicture(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
