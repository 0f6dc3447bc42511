#include "forms/frmBusinessBase.h"

#include <QLinearGradient>
#include <QPainter>

TfrmBusinessBase::TfrmBusinessBase(QWidget* AOwner, QWidget* ADockParent) : TfrmBase(AOwner, ADockParent) {}

void TfrmBusinessBase::WriteFormModel(TDataFormMode Value)
{
    if (Value == FFormModel)
        return;
    FFormModel = Value;
    FormModelChanged();
}

void TfrmBusinessBase::WriteInitParams(const QString& Value)
{
    FInitParams = Value;
    InitParamsChanged();
}

void TfrmBusinessBase::FormCreate()
{
    TfrmBase::FormCreate();
    WriteFormModel(TDataFormMode::dfmEdit);
}

void FormPaint::GradientFillRect(QPainter& Canvas, const QRect& Rect, const QColor& StartColor, const QColor& EndColor,
                                 bool Vertical)
{
    if (Rect.isEmpty())
        return;
    // Plain opaque colours, whatever the callers pass.
    const QColor start = StartColor.toRgb();
    const QColor end = EndColor.toRgb();
    const QColor from(start.red(), start.green(), start.blue());
    const QColor to(end.red(), end.green(), end.blue());
    // The colour runs over the whole width (or height): the first column gets the start colour
    // and the column just past the right edge would get the end colour.
    const QPointF origin(Rect.left(), Rect.top());
    const QPointF finish = Vertical ? QPointF(Rect.left(), Rect.top() + Rect.height())
                                    : QPointF(Rect.left() + Rect.width(), Rect.top());
    QLinearGradient gradient(origin, finish);
    gradient.setColorAt(0.0, from);
    gradient.setColorAt(1.0, to);
    Canvas.fillRect(Rect, gradient);
}
