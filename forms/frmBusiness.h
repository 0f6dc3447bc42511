#pragma once

#include "common/NotifyEvent.h"
#include "forms/frmBusinessBase.h"

#include <QStringList>

#include <memory>

class TLanguageHelper;

// Adds the per-form language support: a TLanguageHelper applying the current language to the
// form's components (section named after the form's class), the text look-up GetLanguages,
// and FreeMainFormRef, through which the owner learns that the form has been closed.
class TfrmBusiness : public TfrmBusinessBase
{
    Q_OBJECT

public:
    explicit TfrmBusiness(QWidget* AOwner = nullptr, QWidget* ADockParent = nullptr);
    ~TfrmBusiness() override;

    // Applies the current language to the form and its components, then lets the form redo the
    // texts it computes itself (LanguageLoaded).
    void LoadLanguage();
    // The text for Key in this form's language section, else Default.
    QString GetLanguages(const QString& Key, const QString& Default) const;
    // The text for Key used as a format: its placeholders are filled with Args, ready texts, in
    // order. A translation whose placeholders differ from Default's is not used (see
    // TextUtils::FillPlaceholders).
    QString FormatLanguages(const QString& Key, const QString& Default, const QStringList& Args) const;
    TLanguageHelper* GetLanguageHelper() const;

    // Called with the form as sender whenever the form has been closed.
    const TNotifyEvent& FreeMainFormRef() const { return FFreeMainFormRef; }
    void SetFreeMainFormRef(const TNotifyEvent& Value) { FFreeMainFormRef = Value; }

protected:
    // Called after every LoadLanguage: a form whose texts are computed at run time (column
    // titles, axis titles, embedded forms) brings them into the new language here. Nothing by
    // default.
    virtual void LanguageLoaded() {}
    void FormModelChanged() override;
    void InitParamsChanged() override;
    void FormCreate() override;
    void FormClose(bool& Action) override;

private:
    TNotifyEvent FFreeMainFormRef;
    mutable std::unique_ptr<TLanguageHelper> FLanguageHelper;
};
