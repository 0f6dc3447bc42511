#include "forms/frmBase.h"
#include "forms/frmBusiness.h"
#include "support/FontHelpers.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Dark pixels when text is drawn black on white in the font.
int InkOf(const QFont& font, const QString& text)
{
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignCenter, text);
    p.end();
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++ink;
    return ink;
}

} // namespace

// Some CJK faces map the temperature unit symbols to empty glyphs; the forms' font must
// still draw them, as it draws the Chinese captions.
TEST(FormFont, UnitSymbolsAndChineseCaptionsDrawInk)
{
    // Without a Chinese face the captions would draw as boxes, which have ink too.
    ASSERT_TRUE(FontInstalled(ChineseFace)) << FontMissing(ChineseFace, ChineseFacePackage);
    std::unique_ptr<TfrmBusiness> form(TfrmBase::Create<TfrmBusiness>(nullptr));
    for (const QString& text : {QStringLiteral("\u2103"), QStringLiteral("\u2109"), QStringLiteral("保存")})
        EXPECT_GT(InkOf(form->font(), text), 4) << text.toStdString();
}
