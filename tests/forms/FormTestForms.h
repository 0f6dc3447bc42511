/*
 * Declares the two test forms built on the data-view base. TfrmProbe creates named actions, a push
 * button, a tool button linked to an action, a label and a menu item. Triggered actions are logged
 * by name and button clicks are counted, and its overridden creation handler and mode and params
 * hooks record what the base does. TfrmBusyProbe differs only by reporting itself busy.
 */
#pragma once

#include "forms/frmBaseDataView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

// A work form that records what its creation saw and owns the kinds of components
// CallObjectMethod runs.
class TfrmProbe : public TfrmBaseDataView
{
    Q_OBJECT

public:
    // The 200x100 size is the one the floating test expects to see centred on the screen.
    TfrmProbe(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr) : TfrmBaseDataView(AOwner, ADockParent)
    {
        resize(200, 100);
        setWindowTitle(QStringLiteral("Probe"));
        actClose = Action(QStringLiteral("actClose"));
        actRun = Action(QStringLiteral("actRun"));
        actLinked = Action(QStringLiteral("actLinked"));
        btnGo = new QPushButton(QStringLiteral("Go"), this);
        btnGo->setObjectName(QStringLiteral("btnGo"));
        connect(btnGo, &QPushButton::clicked, this, [this] { ++clicks; });
        tbRun = new QToolButton(this);
        tbRun->setObjectName(QStringLiteral("tbRun"));
        // Because the tool button runs actLinked as its default action, invoking the button by
        // name triggers that action instead of counting a click.
        tbRun->setDefaultAction(actLinked);
        lblInfo = new QLabel(QStringLiteral("Info"), this);
        lblInfo->setObjectName(QStringLiteral("lblInfo"));
        mniFile = new QMenu(QStringLiteral("File"), this);
        mniFile->setObjectName(QStringLiteral("mniFile"));
        mniOpen = Action(QStringLiteral("mniOpen"));
        mniFile->addAction(mniOpen);
    }

    // The name becomes both the action's text and its object name, so it can be found by name.
    // Each trigger appends the name to triggered.
    QAction* Action(const QString& name)
    {
        auto* action = new QAction(name, this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, name] { triggered.append(name); });
        return action;
    }

    QStringList triggered;
    int clicks = 0;
    // These three fields are filled by FormCreate and stay false or empty until it runs.
    bool dockedAtCreate = false;
    bool appliedAtCreate = false;
    QRect geometryAtCreate;
    int formModelChanges = 0;
    int initParamsChanges = 0;
    QAction* actClose;
    QAction* actRun;
    QAction* actLinked;
    QAction* mniOpen;
    QPushButton* btnGo;
    QToolButton* tbRun;
    QLabel* lblInfo;
    QMenu* mniFile;

protected:
    void FormCreate() override;
    // The base hook runs first, and only then is the call counted.
    void FormModelChanged() override
    {
        TfrmBaseDataView::FormModelChanged();
        ++formModelChanges;
    }
    void InitParamsChanged() override
    {
        TfrmBaseDataView::InitParamsChanged();
        ++initParamsChanges;
    }
};

// A view that reports itself busy; CheckBusy must see that through the virtual reader.
class TfrmBusyProbe : public TfrmBaseDataView
{
    Q_OBJECT

public:
    using TfrmBaseDataView::TfrmBaseDataView;

protected:
    bool ReadBusy() const override { return true; }
};
