/*
 * TLanguageHelper writes the texts of one resource section onto a component and the objects below
 * it. The section is the one named by SectionName, or by the component's class name when none is
 * set; Section looks it up and keeps it until the resource's LoadCounter or LoadStamp changes or
 * SetComponent, SetResource or SetSectionName drops it. Apply walks the section's entries in file
 * order and hands each to ApplyEntry, which resolves the dotted key to an object through
 * FindComponent and object-valued properties and writes the value through SetTextProperty. Before
 * that, forms inheriting TfrmBusiness get a font list chosen for the current language and the
 * option's font settings.
 */
#include "localization/ui/LanguageHelper.h"

#include "localization/core/LanguageOptionAccess.h"

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <deque>

namespace {

// A meta property of Object named Name without regard to letter case, or an invalid one.
QMetaProperty FindProperty(const QObject* Object, const QString& Name)
{
    // Returns the first property, in meta-object index order, whose name equals Name ignoring
    // case; inherited properties are included, since propertyCount counts them.
    const QMetaObject* meta = Object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (Name.compare(QLatin1String(property.name()), Qt::CaseInsensitive) == 0)
            return property;
    }
    return QMetaProperty();
}

bool HoldsText(const QMetaProperty& Property)
{
    // A text can be written only into a writable property whose type is exactly QString.
    return Property.isValid() && Property.isWritable() && Property.metaType().id() == QMetaType::QString;
}

bool HoldsObject(const QMetaProperty& Property)
{
    // A property can be walked through only when it is readable and holds a pointer to a QObject
    // subclass.
    return Property.isValid() && Property.isReadable() && (Property.metaType().flags() & QMetaType::PointerToQObject);
}

} // namespace

QObject* TLanguageHelper::FindComponent(QObject* Owner, const QString& Name)
{
    if (!Owner || Name.isEmpty())
        return nullptr;
    // Breadth-first over the children of Owner: Owner itself is never compared, and the match
    // nearest in depth wins.
    std::deque<QObject*> pending(Owner->children().cbegin(), Owner->children().cend());
    while (!pending.empty()) {
        QObject* object = pending.front();
        pending.pop_front();
        if (object->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return object;
        // An object inheriting TfrmBase can match itself, but its children are not searched, so
        // names inside such an embedded form are not found from an outer owner.
        if (object->inherits("TfrmBase"))
            continue;
        const QObjectList& children = object->children();
        pending.insert(pending.end(), children.cbegin(), children.cend());
    }
    return nullptr;
}

namespace {

// The tab widget that shows Widget as one of its pages, with the page's index.
QTabWidget* TabWidgetOfPage(QWidget* Widget, int& Index)
{
    // Pages of a QTabWidget are parented to its inner QStackedWidget, so a page is recognised by a
    // stack whose parent is a tab widget that lists it.
    auto* stack = qobject_cast<QStackedWidget*>(Widget->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    Index = tabs ? tabs->indexOf(Widget) : -1;
    return Index >= 0 ? tabs : nullptr;
}

// The caption of a control: what the control shows as its own text.
bool SetCaption(QObject* Object, const QString& Value)
{
    // Order matters: an action, then a tab page (whose caption is its tab label), then buttons,
    // labels, group boxes and menus; any other widget takes the value as its window title.
    if (auto* action = qobject_cast<QAction*>(Object)) {
        action->setText(Value);
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(Object);
    if (!widget)
        return false;
    int index = -1;
    if (QTabWidget* tabs = TabWidgetOfPage(widget, index)) {
        tabs->setTabText(index, Value);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(Value);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(Value);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(Value);
    else if (auto* menu = qobject_cast<QMenu*>(widget))
        menu->setTitle(Value);
    else
        widget->setWindowTitle(Value);
    return true;
}

bool SetHint(QObject* Object, const QString& Value)
{
    if (auto* action = qobject_cast<QAction*>(Object)) {
        action->setToolTip(Value);
        return true;
    }
    if (auto* widget = qobject_cast<QWidget*>(Object)) {
        int index = -1;
        // A tab page gets the value both on its tab and on the page widget itself.
        if (QTabWidget* tabs = TabWidgetOfPage(widget, index))
            tabs->setTabToolTip(index, Value);
        widget->setToolTip(Value);
        return true;
    }
    return false;
}

const QString kCaption = QStringLiteral("Caption");
const QString kHint = QStringLiteral("Hint");

} // namespace

TLanguageHelper::~TLanguageHelper()
{
    // An option acquired by Option is handed back here, once, when the helper goes away.
    if (FOption)
        LanguageOptionAccess::Release(FOption);
}

void TLanguageHelper::SetComponent(QObject* Value)
{
    // Setting the same component again keeps the cached section.
    if (Value == FComponent.data())
        return;
    FComponent = Value;
    DropSection();
}

void TLanguageHelper::SetResource(TAbstractResource* Value)
{
    if (Value == FResource)
        return;
    FResource = Value;
    // Zero marks the remembered load as unknown; DropSection also clears the cache flag, so the
    // next Section call looks the section up again.
    FResourceLoadCounter = 0;
    DropSection();
}

QString TLanguageHelper::SectionName() const
{
    if (!FSectionName.isEmpty())
        return FSectionName;
    // Without a set name the section is the component's class name as its meta-object gives it: a
    // component of class X reads section "X".
    if (FComponent)
        return QString::fromLatin1(FComponent->metaObject()->className());
    return QString();
}

void TLanguageHelper::SetSectionName(const QString& Value)
{
    if (Value == FSectionName)
        return;
    FSectionName = Value;
    DropSection();
}

void TLanguageHelper::DropSection()
{
    FSection.reset();
    FSectionCached = false;
}

TLanguageSectionPtr TLanguageHelper::Section() const
{
    // An empty or missing resource returns nothing without touching the cache.
    if (!FResource || FResource->SectionCount() == 0)
        return nullptr;
    // Both numbers must match: LoadCounter restarts at 0 after Reset, while LoadStamp is unique
    // for each load.
    if (FSectionCached && FResourceLoadCounter == FResource->LoadCounter()
        && FResourceLoadStamp == FResource->LoadStamp())
        return FSection;
    FResourceLoadCounter = FResource->LoadCounter();
    FResourceLoadStamp = FResource->LoadStamp();
    // A section missing from the resource is cached as null too, so repeated calls do not search
    // again until the next load.
    FSection = FResource->GetSection(SectionName());
    FSectionCached = true;
    return FSection;
}

TOption* TLanguageHelper::Option()
{
    // Acquired on first use and kept until the destructor releases it.
    if (!FOption)
        FOption = LanguageOptionAccess::Acquire();
    return FOption;
}

bool TLanguageHelper::Apply()
{
    // False means nothing was applied: no component, no resource, an empty resource, or a missing
    // or empty section; FApplied is then left as it was.
    if (!FComponent || !FResource || FResource->SectionCount() == 0)
        return false;
    const TLanguageSectionPtr section = Section();
    if (!section || section->Count() == 0)
        return false;

    ApplyLanguageFont();

    // The section is shared, so it stays valid even if applying a text reloads the resource.
    for (const TLanguageSection::TEntry& entry : section->Entries()) {
        // Keys are trimmed of surrounding white space; entries with an empty key or an empty value
        // are skipped, so an empty translation never blanks a text.
        const QString key = entry.first.trimmed();
        if (key.isEmpty() || entry.second.isEmpty())
            continue;
        try {
            ApplyEntry(key, entry.second);
        } catch (...) {
            // One text that cannot be applied does not stop the others.
        }
        if (!FComponent)
            break; // the form went away while its texts were applied
    }
    // Set even when every entry failed: it records that the section was walked, not that any text
    // changed.
    FApplied = true;
    return true;
}

bool TLanguageHelper::ApplyEntry(const QString& Key, const QString& Value)
{
    // Example: "btnOk.Caption" finds btnOk among the component's descendants and sets its caption;
    // a single part such as "Caption" is written on the component itself.
    const QStringList parts = Key.split(QLatin1Char('.'));
    const int n = static_cast<int>(parts.size());
    QObject* current = FComponent.data();

    if (n >= 2) {
        // Texts the program looks up by key at run time, never component texts.
        const QString& first = parts.first();
        if (first.compare(QLatin1String("message"), Qt::CaseInsensitive) == 0
            || first.compare(QLatin1String("string"), Qt::CaseInsensitive) == 0)
            return false;
        current = FindComponent(current, first);
        if (!current)
            return false;
    }

    for (int i = (n >= 2 ? 1 : 0); i < n; ++i) {
        const QString& part = parts.at(i);
        const bool last = i == n - 1;
        if (last)
            return SetTextProperty(current, part, Value);
        // A middle part goes first through a property of that name holding an object, then through
        // a child found by name; a property that exists but holds no object ends the walk without
        // looking for a child.
        const QMetaProperty property = FindProperty(current, part);
        if (property.isValid()) {
            if (!HoldsObject(property))
                return false;
            QObject* next = property.read(current).value<QObject*>();
            if (!next)
                return false;
            current = next;
            continue;
        }
        QObject* owned = FindComponent(current, part);
        if (!owned)
            return false;
        current = owned;
    }
    return false;
}

bool TLanguageHelper::SetTextProperty(QObject* Object, const QString& Name, const QString& Value)
{
    if (!Object || Name.isEmpty())
        return false;
    const QMetaProperty property = FindProperty(Object, Name);
    // A real property of that name wins even when it is not a writable text, so the Caption and
    // Hint fallbacks apply only when no property matches.
    if (property.isValid())
        return HoldsText(property) && property.write(Object, Value);
    // Names of the original forms that no Qt property carries.
    if (Name.compare(kCaption, Qt::CaseInsensitive) == 0)
        return SetCaption(Object, Value);
    if (Name.compare(kHint, Qt::CaseInsensitive) == 0)
        return SetHint(Object, Value);
    return false;
}

TLanguageHelper::TLanguageFont TLanguageHelper::LanguageFont(const QString& LanguageName)
{
    // Language names are compared exactly, in lower case; any other name, the empty one of the
    // built-in English texts included, gets the last pair. The number is the charset
    // FontFamiliesFor switches on.
    if (LanguageName == QLatin1String("chinese"))
        return {134, QStringLiteral("宋体")};
    if (LanguageName == QLatin1String("taiwan"))
        return {136, QStringLiteral("新细明体")};
    if (LanguageName == QLatin1String("japanese") || LanguageName == QLatin1String("japan"))
        return {128, QStringLiteral("ＭＳ ゴシック")};
    return {1, QStringLiteral("system")};
}

QStringList TLanguageHelper::FontFamiliesFor(const QString& Face, int Charset)
{
    // Face leads, followed by faces that draw that charset's script; the default case adds the
    // application font.
    QStringList families{Face};
    switch (Charset) {
    case 134: // GB2312
        families << QStringLiteral("SimSun") << QStringLiteral("NSimSun") << QStringLiteral("Noto Sans CJK SC")
                 << QStringLiteral("Source Han Sans SC") << QStringLiteral("WenQuanYi Micro Hei")
                 << QStringLiteral("WenQuanYi Zen Hei") << QStringLiteral("AR PL UMing CN");
        break;
    case 136: // Big5
        families << QStringLiteral("PMingLiU") << QStringLiteral("MingLiU") << QStringLiteral("Noto Sans CJK TC")
                 << QStringLiteral("Source Han Sans TC") << QStringLiteral("AR PL UMing TW")
                 << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("WenQuanYi Zen Hei");
        break;
    case 128: // Shift-JIS
        families << QStringLiteral("MS Gothic") << QStringLiteral("Noto Sans CJK JP")
                 << QStringLiteral("Source Han Sans JP") << QStringLiteral("IPAGothic") << QStringLiteral("TakaoGothic")
                 << QStringLiteral("WenQuanYi Micro Hei");
        break;
    default:
        // "system" is the platform's user-interface font.
        families << QGuiApplication::font().family();
        break;
    }
    // A general face ahead of the CJK fallbacks: WenQuanYi Micro Hei maps the letter-like
    // symbols ("℃", "℉") to empty glyphs, so they must come from a face that draws them.
    // Whatever the language, texts in Chinese characters must not come out as empty boxes.
    for (const QString& cjk : {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                               QStringLiteral("WenQuanYi Zen Hei")})
        if (!families.contains(cjk))
            families << cjk;
    // General faces go just before the first WenQuanYi face. Example for charset 1: [system, app
    // font, Noto Sans CJK SC, WenQuanYi Micro Hei, WenQuanYi Zen Hei] gets DejaVu Sans at index 3,
    // and the app font, already present, is not added again.
    qsizetype firstWqy = 0;
    while (firstWqy < families.size() && !families[firstWqy].startsWith(QLatin1String("WenQuanYi")))
        ++firstWqy;
    for (const QString& general : {QGuiApplication::font().family(), QStringLiteral("DejaVu Sans")})
        if (!general.isEmpty() && families.indexOf(general) < 0)
            families.insert(firstWqy++, general);
    // Empty names (an empty Face or application family) are dropped; removeDuplicates keeps the
    // first of equal names, so earlier entries keep their priority.
    families.removeAll(QString());
    families.removeDuplicates();
    return families;
}

void TLanguageHelper::ApplyLanguageFont()
{
    QObject* component = FComponent.data();
    // Only widgets inheriting TfrmBusiness get the language font; other components keep theirs.
    if (!component || !component->inherits("TfrmBusiness"))
        return;
    auto* form = qobject_cast<QWidget*>(component);
    if (!form)
        return;
    const TLanguageFont language = LanguageFont(LanguageState::CurrentLanguage());
    QFont font = form->font();
    QStringList families = FontFamiliesFor(language.Face, language.Charset);
    const TOption* option = Option();
    // A size of 0 or less keeps the form's point size; an option font name goes first in the
    // family list, ahead of the language's faces.
    const int size = LanguageOptionAccess::FontSize(option);
    if (size > 0)
        font.setPointSize(size);
    const QString name = LanguageOptionAccess::FontName(option);
    if (!name.isEmpty())
        families.prepend(name);
    families.removeDuplicates();
    font.setFamilies(families);
    // The family list is set on the form, whose child widgets inherit it unless they set a font of
    // their own.
    form->setFont(font);
}
