#pragma once
// The filter dialog: include, exclude or all; the filter text with its
// history; OR or AND for several masks; masks or a regular expression. The
// dialog edits a copy of the caller's filter, which changes only when the
// user confirms a valid text.

#include "pocketry/TextFilter.h"
#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <memory>

namespace Ui {
class TFilterDialog;
}

class TFilterDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TFilterDialog(QWidget *parent = nullptr);
    // Writes nothing: OK saves the history (only its keys) when a file and
    // section are set.
    ~TFilterDialog() override;

    bool Execute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowRegular, bool ShowListBtn,
                 TTextFilter &AFilter);
    void LoadFromIni(const QString &IniName, const QString &IniSection);

    QString SeamText() const override;

public slots:
    void MaskBtnClick();
    void RegExpCBClick();
    void rgEvalClick();
    void cbFilterSelect();
    void btnEditMaskClick();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    std::unique_ptr<Ui::TFilterDialog> ui;
    std::unique_ptr<TTextFilter> FFilter; // the copy being edited
    QString FIniName;
    QString FSection;
};

// Where later dialogs keep their history (Pocketry: its settings file,
// section "FileFilter").
void SetFilterDialogHistory(const QString &IniName, const QString &IniSection);
// Create the dialog, load its history, run Execute and free it again.
bool FilterDialogExecute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowRegular,
                         bool ShowListBtn, TTextFilter &AFilter);
bool FilterDialogExecute(const QString &Titel, const QString &Desc, bool ShowRegular, bool ShowListBtn,
                         TTextFilter &AFilter);

// Writes the history into the section's numbered history keys only; the
// section's other keys (Regular, FilterMode, Filter) stay. False when the
// file could not be written.
bool SaveFilterHistory(const QString &IniName, const QString &IniSection, const QStringList &AHistory);
