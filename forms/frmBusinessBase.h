#pragma once

#include "forms/frmBase.h"

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

// Mode of a form. A form holds dfmDefault until its creation handler sets dfmEdit.
enum class TDataFormMode : unsigned char { dfmDefault = 0, dfmEdit = 1, dfmSelect = 2, dfmView = 3 };

// Adds a form mode and a parameter string (Key=Value pairs separated by ";"), each with a
// change hook.
class TfrmBusinessBase : public TfrmBase
{
    Q_OBJECT

public:
    explicit TfrmBusinessBase(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);

    TDataFormMode FormModel() const { return FFormModel; }
    // Stores a different value and calls FormModelChanged; the current value changes nothing.
    void WriteFormModel(TDataFormMode Value);
    void SetFormModel(TDataFormMode Value) { WriteFormModel(Value); }

    QString InitParams() const { return FInitParams; }
    // Stores the value and calls InitParamsChanged, also when the value is unchanged.
    void WriteInitParams(const QString& Value);
    void SetInitParams(const QString& Value) { WriteInitParams(Value); }

protected:
    virtual void FormModelChanged() {}
    virtual void InitParamsChanged() {}
    void FormCreate() override;

private:
    TDataFormMode FFormModel = TDataFormMode::dfmDefault;
    QString FInitParams;
};

namespace FormPaint {

// Fills Rect with a two-colour linear gradient from StartColor (left or top) to EndColor
// (right or bottom): top to bottom when Vertical, else left to right.
void GradientFillRect(QPainter& Canvas, const QRect& Rect, const QColor& StartColor, const QColor& EndColor,
                      bool Vertical);

} // namespace FormPaint
