#pragma once
// Mailkeep's mail settings dialog "E-Mail configuration" (TMailDialog): the
// form moves values between its controls and the settings record; the
// rules it follows (recipient list, checks, port, attachment limit, the
// encrypted zip choice) are those of mail/MailDialog.h.

#include "mail/MailData.h"
#include "mail/MailDialog.h"
#include "mail/MailTest.h"
#include "ui/KarvelDialog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class THistoryList;
class QComboBox;
namespace Ui {
class TMailDialog;
}

namespace mailkeep {

class TMailDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TMailDialog(QWidget *parent = nullptr);
    ~TMailDialog() override;

    // Loads the histories from AIniName once (the first non-empty name);
    // Execute writes them back there at OK.
    void Init(const QString &AIniName);
    bool Execute(mail::TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode);
    // The checks of OK and of the test, each failure shown.
    bool CheckMailSettings();

    // The file choice of "Select files to be attached" (tests replace it).
    static std::function<QStringList(QWidget *Parent, const QString &Dir)> OpenFiles;

    QString FIniName;
    QString Action;
    QByteArray CryptPwd;
    QByteArray MailPwd;
    TSecTransfer fSecureMode = stNone;

public slots:
    void bbPasswordClick();
    void cbSecureSelect(int Index);
    void rgLogClick();
    void rgZipClick();
    void bbAddRecipientClick();
    void bbRemoveRecipientClick();
    void bbEditRecipientClick();
    void bbAddAttachmentsClick();
    void bbRemoveAttachmentsClick();
    void bbEditAttachmentClick();
    void bbPlaceholderClick();
    void btTestClick();
    void btOkClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The combo boxes' context menu ("Edit list ...", "Cancel") and its editor.
    void ComboMenu(QComboBox *Combo, const QPoint &Pos);
    void EditComboList(QComboBox *Combo);
    QList<TRecipientEntry> Recipients() const;
    void SetRecipients(const QList<TRecipientEntry> &Entries);
    QStringList AttachmentList() const;
    TZipMode ZipChoice() const;
    void SetZipChoice(TZipMode Mode);
    void ShowPasswordMask();
    void RefillAddressCombos();
    void SaveHistories();
    mail::TTestMailSettings TestSettings() const;

    std::unique_ptr<Ui::TMailDialog> ui;
    std::unique_ptr<THistoryList> hl;
    mail::TmMailer *fMailer = nullptr;
    TZipMode fZipMode = zmNo;
};

// Creates the dialog, loads its histories from the main program's settings
// file, runs it and frees it.
bool ShowMailDialog(mail::TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode);

} // namespace mailkeep
