/*
 * A business form with one component of each kind the language tests address. Each component gets
 * an object name through which a language file reaches it, and a built-in English text that tests
 * compare against after a language is applied. The widgets share one vertical layout. The tab
 * control holds two pages. The menu is parented to the form but not laid out, and it holds the
 * action. All members are public so tests can read them directly.
 */
#pragma once

#include "forms/frmBusiness.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// A business form with the kinds of components the language files address.
class TfrmLangTest : public TfrmBusiness
{
    Q_OBJECT

public:
    TfrmLangTest(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr) : TfrmBusiness(AOwner, ADockParent)
    {
        setWindowTitle(QStringLiteral("Built-in caption"));
        resize(480, 320);
        auto* layout = new QVBoxLayout(this);
        btnSave = Make<QPushButton>(QStringLiteral("btnSave"), QStringLiteral("Save"));
        btnCancel = Make<QPushButton>(QStringLiteral("btnCancel"), QStringLiteral("Cancel"));
        lblName = Make<QLabel>(QStringLiteral("lblName"), QStringLiteral("Name"));
        lblNote = Make<QLabel>(QStringLiteral("lblNote"), QStringLiteral("Note"));
        lblEquals = Make<QLabel>(QStringLiteral("lblEquals"), QStringLiteral("Equals"));
        lblTrim = Make<QLabel>(QStringLiteral("lblTrim"), QStringLiteral("Trim"));
        // The object name "Message" matches the start of the Message. lookup keys, which lets a
        // test confirm such keys are never applied to a component.
        lblMessage = Make<QLabel>(QStringLiteral("Message"), QStringLiteral("A label named Message"));
        chkSound = Make<QCheckBox>(QStringLiteral("chkSound"), QStringLiteral("Sound"));
        edtCompany = Make<QLineEdit>(QStringLiteral("edtCompany"), QStringLiteral("Company"));
        grpPort = new QGroupBox(QStringLiteral("Port"), this);
        grpPort->setObjectName(QStringLiteral("grpPort"));
        pcOption = new QTabWidget(this);
        pcOption->setObjectName(QStringLiteral("pcOption"));
        // The pages are created without a parent. addTab reparents them into the tab control,
        // which then owns them.
        tsGeneral = new QWidget;
        tsGeneral->setObjectName(QStringLiteral("tsGeneral"));
        tsAlarm = new QWidget;
        tsAlarm->setObjectName(QStringLiteral("tsAlarm"));
        pcOption->addTab(tsGeneral, QStringLiteral("General"));
        pcOption->addTab(tsAlarm, QStringLiteral("Alarm"));
        for (QWidget* w : std::initializer_list<QWidget*>{btnSave, btnCancel, lblName, lblNote, lblEquals, lblTrim,
                                                          lblMessage, chkSound, edtCompany, grpPort, pcOption})
            layout->addWidget(w);
        mniFile = new QMenu(QStringLiteral("File"), this);
        mniFile->setObjectName(QStringLiteral("mniFile"));
        actClose = new QAction(QStringLiteral("Close"), this);
        actClose->setObjectName(QStringLiteral("actClose"));
        mniFile->addAction(actClose);
    }

    // Make fits any widget type with a (text, parent) constructor. The form owns the result
    // through Qt parenting, so callers must not delete it.
    template <class T>
    T* Make(const QString& name, const QString& text)
    {
        auto* w = new T(text, this);
        w->setObjectName(name);
        return w;
    }

    // These pointers are owned by the form through Qt parenting and are deleted with it.
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QLabel* lblName;
    QLabel* lblNote;
    QLabel* lblEquals;
    QLabel* lblTrim;
    QLabel* lblMessage;
    QCheckBox* chkSound;
    QLineEdit* edtCompany;
    QGroupBox* grpPort;
    QTabWidget* pcOption;
    QWidget* tsGeneral;
    QWidget* tsAlarm;
    QMenu* mniFile;
    QAction* actClose;
};
