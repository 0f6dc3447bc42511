#pragma once

// Fonts a GUI test draws with. A face the machine lacks is replaced by another without a word,
// so a test that needs one checks it first:
//   ASSERT_TRUE(FontInstalled(ChineseFace)) << FontMissing(ChineseFace, ChineseFacePackage);
#ifndef IRT_TEST_GUI
#error "FontHelpers.h is for the GUI tests"
#endif

#include <QFontDatabase>
#include <QString>

#include <string>

// The face with Chinese glyphs scripts/install-deps.sh installs, and its Debian package.
inline const QString ChineseFace = QStringLiteral("WenQuanYi Micro Hei");
inline const char* const ChineseFacePackage = "fonts-wqy-microhei";
// A general face that draws "℃" and "℉".
inline const QString GeneralFace = QStringLiteral("DejaVu Sans");
inline const char* const GeneralFacePackage = "fonts-dejavu-core";

inline bool FontInstalled(const QString& family)
{
    return QFontDatabase::hasFamily(family);
}

inline std::string FontMissing(const QString& family, const char* package)
{
    return "the font " + family.toStdString() + " is not installed on this machine (Debian package " + package
           + ", scripts/install-deps.sh installs it)";
}
