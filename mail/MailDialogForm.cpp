/*
 * Runs the mail settings form: Execute copies the settings into the controls, shows the form and
 * copies them back only after OK. Passwords, the security mode and the last zip choice live in
 * members beside the controls, because the handlers need the real or the previous value. The
 * sender box, the reply box and the recipient input share one address history, hl. Init has to
 * load the histories before Execute fills the boxes, and they are written back once OK was
 * accepted. OK and the test mail pass through the same checks.
 */
#include "mail/MailDialogForm.h"

#include "ui_MailDialog.h"

#include "filetools/Crypt.h"
#include "foundation/BuConsts.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "mail/MailTestDialog.h"
#include "platform/Exceptions.h"
#include "platform/MemIniFile.h"
#include "product/KvUtils.h"
#include "ui/EditHistListDlg.h"
#include "ui/HistoryList.h"
#include "ui/InpText.h"
#include "ui/MsgDialogs.h"
#include "ui/NewPasswordDialog.h"
#include "ui/PhDlg.h"
#include "ui/StatWind.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace mailkeep {

namespace {

// Section names and key prefix of the stored histories; a changed name would leave the entries
// saved so far unread.
const QString kMailTo = QStringLiteral("MailTo");
const QString kSmtpServer = QStringLiteral("SmtpServer");
const QString kMailUser = QStringLiteral("MailUser");
const QString kSubjects = QStringLiteral("Subjects");
const QString kAddress = QStringLiteral("Address");

// Counts decoded characters, not bytes: "ä" takes two bytes in UTF-8 but shows one mask character.
QString Mask(const QByteArray &Pwd)
{
    return QString(QString::fromUtf8(Pwd).size(), QChar(0x25CF));
}

} // namespace

// A cancelled file dialog gives an empty list, which bbAddAttachmentsClick takes as nothing to do.
std::function<QStringList(QWidget *, const QString &)> TMailDialog::OpenFiles =
    [](QWidget *Parent, const QString &Dir) {
        return QFileDialog::getOpenFileNames(Parent, _("Select files to be attached"), Dir,
                                             _("All files") + QStringLiteral(" (*)"));
    };

TMailDialog::TMailDialog(QWidget *parent)
    : TKarvelDialog(parent), ui(std::make_unique<Ui::TMailDialog>()), hl(std::make_unique<THistoryList>())
{
    ui->setupUi(this);
    TranslateForm(QString());
    SetCancelButton(ui->btCancel);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    // The casts bring the history boxes and the plain combo boxes to one type, which the list in
    // braces needs.
    for (QComboBox *c : {static_cast<QComboBox *>(ui->edServer), static_cast<QComboBox *>(ui->edUsername),
                         static_cast<QComboBox *>(ui->cbSubject), ui->cbSender, ui->cbReply}) {
        // In an editable combo box the line edit receives the right click, so the menu has to be
        // attached there, and the position is mapped from that same widget.
        QWidget *target = c->lineEdit() ? static_cast<QWidget *>(c->lineEdit()) : c;
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this,
                [this, c, target](const QPoint &pos) { ComboMenu(c, target->mapToGlobal(pos)); });
    }
}

void TMailDialog::ComboMenu(QComboBox *Combo, const QPoint &Pos)
{
    QMenu menu(this);
    QAction *edit = menu.addAction(_("Edit list ..."));
    menu.addSeparator();
    menu.addAction(_("Cancel"));
    if (menu.exec(Pos) == edit)
        EditComboList(Combo);
}

// Edits a copy of the list, which replaces the history only when the list editor is confirmed.
void TMailDialog::EditComboList(QComboBox *Combo)
{
    const QPoint below = Combo->mapToGlobal(QPoint(0, Combo->height()));
    // The sender and reply boxes share the address history.
    if (Combo == ui->cbSender || Combo == ui->cbReply) {
        QStringList list = hl->Strings();
        if (EditHistList(below, Combo->toolTip(), QString(), list)) {
            hl->AssignList(list);
            RefillAddressCombos();
        }
        return;
    }
    // The cast holds because the constructor gives this menu to five boxes only, and the two that
    // are plain combo boxes have returned above.
    auto *history = static_cast<THistoryCombo *>(Combo);
    QStringList list;
    for (int i = 0; i < history->count(); ++i)
        list.append(history->itemText(i));
    if (EditHistList(below, Combo->toolTip(), QString(), list)) {
        // The typed text is kept over the list change, since it need not be one of the entries.
        const QString text = history->currentText();
        history->AssignList(list);
        history->setEditText(text);
    }
}

// The histories are written at OK (SaveHistories), never here: a settings
// file removed meanwhile must not come back holding only them.
TMailDialog::~TMailDialog() = default;

void TMailDialog::Init(const QString &AIniName)
{
    // Only the first non-empty name counts; a later call would overwrite histories changed in the
    // meantime.
    if (!FIniName.isEmpty() || AIniName.isEmpty())
        return;
    FIniName = AIniName;
    // Read through the file object, so that the boxes do not take the file
    // as their own to write back when they go.
    const platform::TMemIniFile ini(FIniName);
    ui->edServer->LoadFromIni(ini, kSmtpServer);
    ui->edUsername->LoadFromIni(ini, kMailUser);
    ui->cbSubject->LoadFromIni(ini, kSubjects);
    QStringList list;
    // Gaps in the numbering are passed over: with Address0 and Address2 stored, the list gets two
    // entries and the next save numbers them 0 and 1.
    for (int i = 0; i < hl->MaxLen(); ++i) {
        const QString s = ini.ReadString(kMailTo, kAddress + QString::number(i), QString());
        if (!s.isEmpty())
            list.append(s);
    }
    hl->AssignList(list);
}

void TMailDialog::SaveHistories()
{
    // Without a successful Init there is no file to write to.
    if (FIniName.isEmpty())
        return;
    try {
        platform::TMemIniFile ini(FIniName);
        // Each section erased first: entries deleted through "Edit list ..."
        // stay deleted.
        ui->edServer->SaveToIni(ini, kSmtpServer, true);
        ui->edUsername->SaveToIni(ini, kMailUser, true);
        ui->cbSubject->SaveToIni(ini, kSubjects, true);
        ini.EraseSection(kMailTo);
        for (int i = 0; i < hl->Count(); ++i)
            ini.WriteString(kMailTo, kAddress + QString::number(i), (*hl)[i]);
        ini.UpdateFile();
    } catch (const platform::Exception &e) {
        // The histories are a convenience: the settings just taken stand.
        qWarning("%s", e.what());
    }
}

// Brings both address boxes in line with hl; needed whenever hl changed while the form is in use
// and once when it is filled.
void TMailDialog::RefillAddressCombos()
{
    for (QComboBox *c : {ui->cbSender, ui->cbReply}) {
        // Clearing the box empties its edit field, and the first item added would then be
        // selected, so the text is saved here and put back at the end.
        const QString text = c->currentText();
        c->clear();
        c->addItems(hl->Strings());
        c->setEditText(text);
    }
}

// Reads the entries in row order, so an index into the result is also a row of the list box;
// CheckMailSettings relies on this to select the faulty row.
QList<TRecipientEntry> TMailDialog::Recipients() const
{
    QList<TRecipientEntry> entries;
    for (int i = 0; i < ui->clbRecipients->count(); ++i) {
        const QListWidgetItem *item = ui->clbRecipients->item(i);
        const Qt::CheckState s = item->checkState();
        entries.append({item->text(), s == Qt::Checked ? rsAlways : s == Qt::PartiallyChecked ? rsOnError : rsNever});
    }
    return entries;
}

void TMailDialog::SetRecipients(const QList<TRecipientEntry> &Entries)
{
    ui->clbRecipients->clear();
    for (const TRecipientEntry &e : Entries) {
        auto *item = new QListWidgetItem(e.Address, ui->clbRecipients);
        // The tristate flag lets the user reach the greyed state by clicking, not just ticked and
        // unticked.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
        item->setCheckState(e.State == rsAlways ? Qt::Checked : e.State == rsOnError ? Qt::PartiallyChecked
                                                                                      : Qt::Unchecked);
    }
}

QStringList TMailDialog::AttachmentList() const
{
    QStringList list;
    for (int i = 0; i < ui->lbAttachments->count(); ++i)
        list.append(ui->lbAttachments->item(i)->text());
    return list;
}

TZipMode TMailDialog::ZipChoice() const
{
    return ui->rbZipCrypt->isChecked() ? zmEncrypt : ui->rbZipPlain->isChecked() ? zmYes : zmNo;
}

void TMailDialog::SetZipChoice(TZipMode Mode)
{
    (Mode == zmEncrypt ? ui->rbZipCrypt : Mode == zmYes ? ui->rbZipPlain : ui->rbZipNo)->setChecked(true);
    // Remembers the choice for rgZipClick, which runs when the radio buttons have already changed
    // and could not tell the previous one from them.
    fZipMode = Mode;
}

void TMailDialog::ShowPasswordMask()
{
    // The field only ever gets mask characters; the password itself stays in MailPwd, so the
    // field's text must not be read back as one.
    ui->edPassword->setText(Mask(MailPwd));
}

// Returns false on anything but OK and then leaves AMailDat and AMode as they were. AMailer is
// kept as a plain pointer that the dialog does not own; it may be null, and the test button then
// does nothing.
bool TMailDialog::Execute(mail::TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode)
{
    ui->laTask->setText(ATask);
    fMailer = AMailer;
    // The part before the first colon, "Backup" of "Backup: Documents", or the whole text without
    // one; the placeholder choice gets it.
    Action = ATask.section(QLatin1Char(':'), 0, 0);
    (AMode == mmAlways ? ui->rbModeAlways : AMode == mmError ? ui->rbModeError : ui->rbModeNever)->setChecked(true);
    ui->edServer->setEditText(AMailDat.SMTP);
    ui->edUsername->setEditText(AMailDat.Username);
    MailPwd = PasswordToBytes(AMailDat.Password);
    ShowPasswordMask();
    RefillAddressCombos();
    ui->cbSender->setEditText(AMailDat.Sender);
    ui->cbReply->setEditText(AMailDat.ReplyTo);
    SetRecipients(RecipientsToEntries(AMailDat.Recipients));
    // Set before the index, so that cbSecureSelect sees no change if it is called here and
    // proposes no port. The stored port follows last: a 587 saved with any mode stays 587.
    fSecureMode = AMailDat.SecureMode;
    ui->cbSecure->setCurrentIndex(int(fSecureMode));
    ui->edPort->setValue(AMailDat.Port);
    (AMailDat.LogMode == mmAlways ? ui->rbLogAlways : AMailDat.LogMode == mmError ? ui->rbLogError : ui->rbLogNever)
        ->setChecked(true);
    SetZipChoice(AMailDat.ZipMode);
    ui->rgZip->setEnabled(AMailDat.LogMode != mmNone);
    CryptPwd = AMailDat.CryptKey;
    ui->cbSubject->setEditText(AMailDat.Subject);
    ui->lbAttachments->clear();
    ui->lbAttachments->addItems(AttachmentsToList(AMailDat.Attachments));
    ShowControlHints(this, KvSettings.ViewSettings.ShowToolTips);

    if (ShowModal() != mrOk)
        return false;

    // Neither of the first two buttons checked means no mail at all.
    AMode = ui->rbModeError->isChecked() ? mmError : ui->rbModeAlways->isChecked() ? mmAlways : mmNone;
    AMailDat.SMTP = ui->edServer->currentText().trimmed();
    AMailDat.Port = ui->edPort->value();
    AMailDat.Username = ui->edUsername->currentText().trimmed();
    AMailDat.Password = PasswordFromBytes(MailPwd);
    AMailDat.Sender = ui->cbSender->currentText().trimmed();
    AMailDat.ReplyTo = ui->cbReply->currentText().trimmed();
    // The addresses join the history before SaveHistories below writes it; empty ones would only
    // add blank lines to the lists.
    if (!AMailDat.Sender.isEmpty())
        hl->AddString(AMailDat.Sender);
    if (!AMailDat.ReplyTo.isEmpty())
        hl->AddString(AMailDat.ReplyTo);
    AMailDat.Recipients = EntriesToRecipients(Recipients());
    AMailDat.SecureMode = fSecureMode;
    AMailDat.LogMode = ui->rbLogError->isChecked() ? mmError : ui->rbLogAlways->isChecked() ? mmAlways : mmNone;
    AMailDat.ZipMode = StoredZipMode(ZipChoice(), CryptPwd);
    // The key follows the mode actually stored, not the button: with "Plain text" chosen a
    // password entered earlier is dropped here.
    AMailDat.CryptKey = AMailDat.ZipMode == zmEncrypt ? CryptPwd : QByteArray();
    AMailDat.Subject = ui->cbSubject->currentText();
    AMailDat.Attachments = ListToAttachments(AttachmentList());
    // Last step, and its failure is only logged, so the settings taken above are returned in any
    // case.
    SaveHistories();
    return true;
}

// Shows the first failure and moves the user to the control concerned. The address checks run only
// when the required fields are filled, and their message comes in text, as MailCheckText has none
// for them.
bool TMailDialog::CheckMailSettings()
{
    int badRow = -1;
    TMailCheck check = CheckMailInput(ui->edServer->currentText().trimmed(),
                                            ui->edUsername->currentText().trimmed(), ui->clbRecipients->count(),
                                            ui->cbSender->currentText(), ui->cbReply->currentText());
    if (check != mcOk) {
        ErrorDialog(MailCheckText(check));
    } else {
        QStringList recipients;
        for (const TRecipientEntry &e : Recipients())
            recipients << e.Address;
        QString text;
        check = CheckMailAddresses(ui->cbSender->currentText(), ui->cbReply->currentText(), recipients, text,
                                   badRow);
        if (check == mcOk)
            return true;
        ErrorDialog(text);
    }
    switch (check) {
    case mcNoServer:
        ui->edServer->setFocus();
        break;
    case mcNoUser:
        ui->edUsername->setFocus();
        break;
    case mcNoRecipient:
        // Opens the input for a new recipient at once; the result is still false, so the user has
        // to press OK or the test button again.
        bbAddRecipientClick();
        break;
    case mcBadSender:
        ui->cbSender->setFocus();
        break;
    case mcBadRecipient:
        ui->clbRecipients->setCurrentRow(badRow);
        ui->clbRecipients->setFocus();
        break;
    default:
        // Reached for a missing as well as for a refused reply address.
        ui->cbReply->setFocus();
        break;
    }
    return false;
}

void TMailDialog::keyPressEvent(QKeyEvent *event)
{
    // Only F1 without modifiers opens the help; other keys keep the base dialog's handling.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowHelpTopic(QStringLiteral("kv-options.html#mail"));
        event->accept();
        return;
    }
    TKarvelDialog::keyPressEvent(event);
}

void TMailDialog::btOkClick()
{
    // The form stays open with the entered values until the checks pass, so Execute never takes
    // over settings that failed them.
    if (CheckMailSettings())
        done(mrOk);
}

void TMailDialog::bbPasswordClick()
{
    // A copy, so that a cancelled password dialog leaves MailPwd unchanged.
    QByteArray pwd = MailPwd;
    if (NewPassword(ui->bbPassword->mapToGlobal(QPoint(0, 0)), windowTitle(), pwd, false, false, 8)) {
        MailPwd = pwd;
        ShowPasswordMask();
    }
}

void TMailDialog::cbSecureSelect(int Index)
{
    // The entries of the box have to stand in the order of the TSecTransfer values, as the index
    // is used as the mode.
    const auto mode = TSecTransfer(Index);
    // Choosing the same mode again keeps a port typed by hand; only a real change proposes a new
    // one.
    if (mode == fSecureMode)
        return;
    ui->edPort->setValue(PortForSecureMode(mode));
    fSecureMode = mode;
}

void TMailDialog::rgLogClick()
{
    // The zip choice concerns the attached log, so it is locked while no log is sent; the choice
    // itself is kept.
    ui->rgZip->setEnabled(!ui->rbLogNever->isChecked());
}

void TMailDialog::rgZipClick()
{
    TZipMode mode = ZipChoice();
    // While Execute fills the form it is not yet visible, and a stored Encrypted must not ask for
    // a password then.
    if (isVisible() && mode == zmEncrypt) {
        QByteArray pwd;
        const bool entered = NewPassword(ui->rgZip->mapToGlobal(ui->rgZip->rect().topRight()), _("File encryption"),
                                         pwd, true, false, KvSettings.OtherSettings.MinPwdLength);
        // Never an encrypted zip without a password: that reads back as a plain one.
        if (entered && pwd.isEmpty()) {
            ErrorDialog(ui->rgZip->mapToGlobal(ui->rgZip->rect().topRight()), EmptyZipPasswordText());
            // Back to the choice before the click; a password from earlier stays in CryptPwd.
            SetZipChoice(fZipMode);
            return;
        }
        if (entered)
            CryptPwd = pwd;
        // After a cancel, Encrypted holds only if CryptPwd has a password from before; otherwise
        // the button returns to the previous choice.
        mode = ZipModeAfterPasswordDialog(fZipMode, CryptPwd);
    }
    SetZipChoice(mode);
}

void TMailDialog::bbAddRecipientClick()
{
    QStringList history = hl->Strings();
    QString text;
    if (!InputText(QCursor::pos(), _("New mail recipient"), _("Address:"), false, QString(), &history, false, text))
        return;
    text = text.trimmed();
    // Taken over before the checks below, so changes to the history survive even when the address
    // is empty or already listed.
    hl->AssignList(history);
    if (text.isEmpty())
        return;
    // An address listed already is not added again, whatever its case: "A@x" counts as "a@x". The
    // existing entry keeps its state.
    for (const TRecipientEntry &e : Recipients())
        if (e.Address.compare(text, Qt::CaseInsensitive) == 0)
            return;
    QList<TRecipientEntry> entries = Recipients();
    entries.append({text, rsAlways});
    SetRecipients(entries);
    ui->clbRecipients->setCurrentRow(int(entries.size()) - 1);
}

void TMailDialog::bbRemoveRecipientClick()
{
    const int row = ui->clbRecipients->currentRow();
    if (row < 0)
        return;
    if (!ConfirmDialog(TryFormat(_("Remove recipient:\r\n%s\r\nfrom list?"), {ui->clbRecipients->item(row)->text()})))
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ui->clbRecipients->takeItem(row);
    // Selects the row that moved up, or the new last one: removing row 2 of three selects row 1.
    // Removing the only row gives -1, which means no selection.
    ui->clbRecipients->setCurrentRow(qMin(row, ui->clbRecipients->count() - 1));
}

void TMailDialog::bbEditRecipientClick()
{
    QListWidgetItem *item = ui->clbRecipients->currentItem();
    if (!item)
        return;
    QStringList history = hl->Strings();
    QString text = item->text();
    if (InputText(QCursor::pos(), _("Edit mail recipient"), _("Address:"), false, QString(), &history, false, text) &&
        !text.trimmed().isEmpty()) {
        hl->AssignList(history);
        // Only the text is replaced, so the entry keeps its tick state.
        item->setText(text.trimmed());
    }
}

void TMailDialog::bbAddAttachmentsClick()
{
    QStringList list = AttachmentList();
    if (list.size() >= MaxAttachments) {
        ErrorDialog(QCursor::pos(), MaxAttachmentsText());
        return;
    }
    // The file choice starts in the folder of the current attachment, if there is one.
    const QListWidgetItem *current = ui->lbAttachments->currentItem();
    const QString dir = current ? QFileInfo(current->text()).path() : QString();
    const QStringList files = OpenFiles(this, dir);
    if (files.isEmpty())
        return;
    // Files that fit are kept even when others do not; the message comes after the list shows what
    // was taken.
    const int lost = AppendAttachments(list, files);
    ui->lbAttachments->clear();
    ui->lbAttachments->addItems(list);
    if (lost > 0)
        ErrorDialog(QCursor::pos(), MaxAttachmentsText());
}

void TMailDialog::bbRemoveAttachmentsClick()
{
    const QList<QListWidgetItem *> selected = ui->lbAttachments->selectedItems();
    if (selected.isEmpty() || !ConfirmDialog(QCursor::pos(), _("Remove selected attachments?")))
        return;
    // Deleting an item also removes it from its list box; the loop runs over a separate list of
    // pointers, so this does not disturb it.
    qDeleteAll(selected);
}

void TMailDialog::bbEditAttachmentClick()
{
    QListWidgetItem *item = ui->lbAttachments->currentItem();
    // An item can be current without being selected; then a new path is asked for instead of
    // changing that one. The limit is checked only for adding, since an edit leaves the count
    // alone.
    if (item && item->isSelected()) {
        QString text = item->text();
        if (InputText(QCursor::pos(), _("Edit attachment"), _("File path:"), false, text))
            item->setText(text);
        return;
    }
    if (ui->lbAttachments->count() >= MaxAttachments) {
        ErrorDialog(QCursor::pos(), MaxAttachmentsText());
        return;
    }
    QString text;
    if (InputText(QCursor::pos(), _("Add attachment"), _("File path:"), false, text) && !text.isEmpty())
        ui->lbAttachments->addItem(text);
}

void TMailDialog::bbPlaceholderClick()
{
    const QString ph =
        SelectPlaceholder(ui->bbPlaceholder->mapToGlobal(ui->bbPlaceholder->rect().bottomRight()), ptMail, Action);
    // Goes in at the cursor and replaces selected text.
    if (!ph.isEmpty() && ui->cbSubject->lineEdit())
        ui->cbSubject->lineEdit()->insert(ph);
}

// Takes the values as they stand in the form, so settings can be tried before OK. Addresses are
// handed over whatever their tick state.
mail::TTestMailSettings TMailDialog::TestSettings() const
{
    mail::TTestMailSettings s;
    s.Host = ui->edServer->currentText().trimmed();
    s.Port = ui->edPort->value();
    s.User = ui->edUsername->currentText().trimmed();
    s.Password = MailPwd;
    s.SecureMode = fSecureMode;
    s.Sender = ui->cbSender->currentText().trimmed();
    s.ReplyTo = ui->cbReply->currentText().trimmed();
    for (const TRecipientEntry &e : Recipients())
        s.Recipients.append(e.Address);
    return s;
}

void TMailDialog::btTestClick()
{
    if (!fMailer || !CheckMailSettings())
        return;
    TStatusWindow status;
    status.ShowStatus(DefaultPos, _("Checking mail settings"), _("Sending mail"), false, 5);
    // Disabled while pending events run, so the status window can be drawn but a waiting click
    // cannot start a second test.
    setEnabled(false);
    QCoreApplication::processEvents();
    setEnabled(true);
    const mail::TTestMailResult r = mail::SendTestMail(*fMailer, TestSettings());
    status.hide();
    mail::ShowMailTestDialog(r.Message, r.LogFile, r.DlgType);
}

bool ShowMailDialog(mail::TmMailer *AMailer, const QString &ATask, TMailData &AMailDat, TMailMode &AMode)
{
    TMailDialog dialog;
    // Has to come before Execute, which fills the address boxes from the loaded history.
    dialog.Init(KvIniName);
    return dialog.Execute(AMailer, ATask, AMailDat, AMode);
}

} // namespace mailkeep
