// Feeds arbitrary bytes to the language support: a language file read from memory into a
// resource and applied to a small form with the kinds of components the program's forms have.
// Applying must never crash, and what it writes must be what the file says.

#include "localization/core/LanguageResource.h"
#include "localization/ui/LanguageHelper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const QString FormSection = QStringLiteral("TfrmFuzz");

// A form with labelled widgets (a language file may rename or restyle them).
std::unique_ptr<QWidget> MakeForm()
{
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("frmFuzz"));
    auto* layout = new QVBoxLayout(form.get());
    auto named = [](QObject* object, const char* name) {
        object->setObjectName(QString::fromLatin1(name));
        return object;
    };
    layout->addWidget(static_cast<QLabel*>(named(new QLabel(QStringLiteral("Name"), form.get()), "lblName")));
    layout->addWidget(static_cast<QLineEdit*>(named(new QLineEdit(form.get()), "edtName")));
    layout->addWidget(static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Save"), form.get()), "btnSave")));
    auto* group = static_cast<QGroupBox*>(named(new QGroupBox(QStringLiteral("Alarm"), form.get()), "grpAlarm"));
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Sound"), group), "chkSound")));
    layout->addWidget(group);
    auto* tabs = static_cast<QTabWidget*>(named(new QTabWidget(form.get()), "pcOption"));
    tabs->addTab(static_cast<QWidget*>(named(new QWidget, "tsGeneral")), QStringLiteral("General"));
    tabs->addTab(static_cast<QWidget*>(named(new QWidget, "tsPort")), QStringLiteral("Port"));
    layout->addWidget(tabs);
    auto* menu = static_cast<QMenu*>(named(new QMenu(QStringLiteral("File"), form.get()), "mniFile"));
    menu->addAction(static_cast<QAction*>(named(new QAction(QStringLiteral("Open"), form.get()), "actOpen")));
    return form;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TIniResource resource;
    resource.LoadFromBytes(bytes);
    Check(resource.LoadCounter() == 1);
    Check(resource.SectionCount() == resource.SectionNames().size());
    for (const QString& name : resource.SectionNames()) {
        const TLanguageSectionPtr section = resource.GetSection(name);
        Check(section && resource.SectionExits(name));
        for (const TLanguageSection::TEntry& entry : section->Entries())
            Check(resource.GetValue(name, entry.first, QStringLiteral("\x01")) == entry.second);
    }

    // A form that a file changed is made anew; one that no file touched serves the next input.
    static std::unique_ptr<QWidget> form;
    static bool touched = true;
    if (touched)
        form = MakeForm();
    TLanguageHelper helper;
    helper.SetResource(&resource);
    helper.SetComponent(form.get());
    helper.SetSectionName(FormSection);
    const TLanguageSectionPtr section = helper.Section();
    const bool applied = helper.Apply();
    touched = applied;
    Check(applied == (section && section->Count() > 0));
    // The form's own caption, when the file gives one and nothing later renamed the form.
    if (applied) {
        const QString caption = section->Value(QStringLiteral("Caption"));
        if (!caption.isEmpty() && section->Entries().size() == 1)
            Check(form->windowTitle() == caption);
    }
    // A second run over the same resource finds the same section.
    Check(helper.Section() == section);
    return 0;
}
