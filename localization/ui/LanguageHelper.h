#pragma once

#include "localization/core/LanguageResource.h"

#include <QFont>
#include <QPointer>
#include <QString>

class QObject;
class TOption;

// Binds one component (a form, in practice) to one section of a language resource and applies
// that section to it: every key is a dotted path from the component through child components
// and properties, both found by name without regard to letter case, and the value is the text
// written into the property it names.
//
// The language files name properties as the original forms did. "Caption" is the text a
// control shows (text of buttons, labels, actions and check boxes; title of group boxes and
// menus; tab text of a tab page; window title of a form or any other widget), "Hint" is the
// tool tip, "Text" is the text; any other name is looked up as a Qt property of the object,
// and only properties holding text are written.
class TLanguageHelper
{
public:
    TLanguageHelper() = default;
    ~TLanguageHelper();
    TLanguageHelper(const TLanguageHelper&) = delete;
    TLanguageHelper& operator=(const TLanguageHelper&) = delete;

    QObject* Component() const { return FComponent.data(); }
    void SetComponent(QObject* Value);

    TAbstractResource* Resource() const { return FResource; }
    void SetResource(TAbstractResource* Value);

    // The explicit section name, else the class name of the component, else empty.
    QString SectionName() const;
    void SetSectionName(const QString& Value);

    // The component's section of the resource, looked up again after every reload of the
    // resource; null when the resource has no sections or no such section.
    TLanguageSectionPtr Section() const;

    // True once Apply has run through a section.
    bool Applied() const { return FApplied; }

    // The options object (font size and face), taken on first use and kept for the helper's life.
    TOption* Option();

    // Applies the section: the language's font, then every component text. False, and nothing
    // changed, when there is no component, no resource, no section or an empty one.
    bool Apply();

    // Sets the form's font for the current language (business forms only).
    void ApplyLanguageFont();

    // The font a language asks for: the character set of the original platform and a face.
    struct TLanguageFont
    {
        int Charset;
        QString Face;
    };
    static TLanguageFont LanguageFont(const QString& LanguageName);
    // The families a face is resolved with: the face itself, then faces with the same glyphs
    // that this machine may have (the original faces are rarely installed outside their home
    // platform), so the texts of the language show as glyphs in any case.
    static QStringList FontFamiliesFor(const QString& Face, int Charset);

    // Writes Value into the property Name of Object as described above. False when the object
    // has no such property or it does not hold text.
    static bool SetTextProperty(QObject* Object, const QString& Name, const QString& Value);

    // A component owned by Owner named Name (letter case ignored): the nearest descendant of
    // that name, in creation order. Components of an embedded form belong to that form, so
    // the search does not descend into child forms (the child form itself can be found).
    static QObject* FindComponent(QObject* Owner, const QString& Name);

private:
    void DropSection();
    bool ApplyEntry(const QString& Key, const QString& Value);

    QPointer<QObject> FComponent;
    TAbstractResource* FResource = nullptr;
    mutable TLanguageSectionPtr FSection;
    mutable bool FSectionCached = false;
    mutable quint64 FResourceLoadStamp = 0;
    mutable int FResourceLoadCounter = 0;
    QString FSectionName;
    bool FApplied = false;
    TOption* FOption = nullptr;
};
