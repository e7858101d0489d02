/*
 * Asks for one password in a modal window sized to fit its prompt. The InputPassword functions go
 * through RunPasswordDialog, which creates a dialog, publishes it in the global PasswordDialog and
 * frees it afterwards. Inside, the Execute overloads end in Run, which fills, sizes and shows the
 * form; a button handler closes it with a result code, and on mrOk Execute copies the entry to the
 * caller's variable. The QString path can also report a key length, while the QByteArray paths
 * convert to UTF-8 and hide that choice.
 */
#include "ui/PasswordDialog.h"

#include "foundation/BuConsts.h"
#include "filetools/Crypt.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"
#include "ui/ZuButtons.h"
#include "ui_PasswordDialog.h"

#include <QFontInfo>
#include <QLineEdit>
#include <utility>

TPasswordDialog *PasswordDialog = nullptr;

namespace {


// Prompts may come with CR LF or LF line ends; measuring counts CR LF.
QString WithCrLf(const QString &Text)
{
    QString s = Text;
    // Existing CR LF pairs are reduced to LF first; otherwise the second replacement would turn
    // them into CR CR LF.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return s;
}

} // namespace

// Works on plain numbers, so it needs no window. With 2 lines, a font height of 16 and G = 2, the
// prompt takes 2 x 18 + 4 = 40 and the top panel 44; the input and bottom panels are then added,
// and EncHeight if Enc is set.
TPasswordDialogSize PasswordDialogSize(int Lines, int FontHeight, int G, int TextWidth, int PromptLeft,
                                       int ClientWidth, int InputHeight, int BottomHeight, bool Enc,
                                       int EncHeight)
{
    TPasswordDialogSize s;
    s.PromptHeight = Lines * (FontHeight + G) + 2 * G;
    s.TopHeight = 2 * G + s.PromptHeight;
    s.ClientWidth = ClientWidth < TextWidth ? TextWidth + 2 * PromptLeft : ClientWidth;
    s.ClientHeight = s.TopHeight + InputHeight + BottomHeight + (Enc ? EncHeight : 0);
    return s;
}

TPasswordDialog::TPasswordDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TPasswordDialog)
{
    // Must come first: the controls used below exist only after setupUi.
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TranslateForm();

    imlGlyphs = SetButtonGlyphs(this, {{ui->bbPaste, "clip-paste-l"},
                                       {ui->btnSkip, "arrow-rev-green"},
                                       {ui->OKBtn, "ok"},
                                       {ui->CancelBtn, "cancel"}});

    SetCancelButton(ui->CancelBtn);
    // Run passes this height on as EncHeight, so the window grows by the group's full height when
    // the choice is offered.
    Hgt = ui->gbEncrypt->maximumHeight();
    SetReadOnlyTabStops(this, ScreenReaderActive);
    // The prompt is always reachable by Tab, so a screen reader reads it.
    ui->lblPrompt->setFocusPolicy(Qt::TabFocus);
}

// Defined here because the header only forward-declares Ui::TPasswordDialog, and unique_ptr needs
// the complete type to delete it.
TPasswordDialog::~TPasswordDialog() = default;

// Common core of the Execute overloads. It prepares every control before ShowModal, and leaves
// reading the entry to the caller, since the edit still holds its text after the dialog closes.
TModalResult TPasswordDialog::Run(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip,
                                  bool Enc, int EncMode)
{
    SetFormPosition(APos);
    setWindowTitle(Title);

    const QString prompt = WithCrLf(Prompt);
    const QFont font = ui->lblPrompt->font();
    const int textWidth = MaxTextWidth(prompt, font);
    // The gap of 2 is scaled for the screen, so the line spacing keeps its proportion to the font.
    const int g = ScaleForDpi(2, this);
    const TPasswordDialogSize size =
        PasswordDialogSize(GetLineCount(prompt), QFontInfo(font).pixelSize(), g, textWidth, ui->lblPrompt->x(),
                           width(), ui->pnInput->maximumHeight(), ui->pnBottom->maximumHeight(), Enc, Hgt);
    QString shown = prompt;
    // The CR LF form serves the measuring above; the label gets plain LF line ends.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ui->lblPrompt->setText(shown);
    ui->lblPrompt->setGeometry(ui->lblPrompt->x(), ui->lblPrompt->y(), textWidth, size.PromptHeight);
    ui->pnTop->setFixedHeight(size.TopHeight);

    // A dialog that is run again must not start with the previous entry.
    ui->edtPwd->clear();
    ui->btnSkip->setVisible(Skip);
    ui->gbEncrypt->setVisible(Enc);
    if (Enc) {
        // Any value other than the two fixed lengths, for example 2, selects the automatic choice.
        if (EncMode == EncMode128)
            ui->rbEnc128->setChecked(true);
        else if (EncMode == EncMode256)
            ui->rbEnc256->setChecked(true);
        else
            ui->rbEncAuto->setChecked(true);
    }
    resize(size.ClientWidth, size.ClientHeight);
    ui->edtPwd->setFocus();
    return ShowModal();
}

// Reverse of the selection made in Run: with neither fixed length checked, the result is
// EncModeAuto.
int TPasswordDialog::SelectedEncMode() const
{
    if (ui->rbEnc128->isChecked())
        return EncMode128;
    if (ui->rbEnc256->isChecked())
        return EncMode256;
    return EncModeAuto;
}

QString PasswordTooLongText(const QString &Pwd)
{
    // The limit applies to bytes, not characters: in UTF-8 ten letters "é" take 20 bytes. An entry
    // of exactly StoredPasswordBytes still fits and yields the empty text.
    const qsizetype bytes = PasswordToBytes(Pwd).size();
    if (bytes <= StoredPasswordBytes)
        return QString();
    return TryFormat(DGetText(DialogsTextDomain,
                              "The password is too long: it takes %d bytes, at most %d are allowed. "
                              "A letter outside A to Z takes 2 to 4 bytes."),
                     {int64_t(bytes), StoredPasswordBytes});
}

TModalResult TPasswordDialog::Execute(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip,
                                      bool Enc, QString &Pwd, int &EncMode)
{
    // EncMode goes in by value as the preselection, so skipping or cancelling leaves the caller's
    // variable as it was.
    const TModalResult result = Run(APos, Title, Prompt, Skip, Enc, EncMode);
    if (result == mrOk) {
        // An empty entry confirmed with OK is also copied; callers tell it from a cancel by the
        // result, not by the text.
        Pwd = ui->edtPwd->text();
        if (Enc)
            EncMode = SelectedEncMode();
    }
    return result;
}

TModalResult TPasswordDialog::Execute(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip,
                                      bool, QByteArray &Pwd, int &EncMode)
{
    // Passing false hides the encryption group, and EncMode is not written even on mrOk.
    const TModalResult result = Run(APos, Title, Prompt, Skip, false, EncMode);
    if (result == mrOk)
        Pwd = ui->edtPwd->text().toUtf8();
    return result;
}

TModalResult TPasswordDialog::Execute(const QPoint &APos, const QString &Title, const QString &Prompt,
                                      QByteArray &Pwd)
{
    // The overload called next needs a variable to refer to; its value is dropped.
    int encMode = EncModeAuto;
    return Execute(APos, Title, Prompt, false, false, Pwd, encMode);
}

TModalResult TPasswordDialog::Execute(const QString &Title, const QString &Prompt, QByteArray &Pwd)
{
    return Execute(DefaultPos, Title, Prompt, Pwd);
}

QString TPasswordDialog::HintText() const
{
    // focusWidget may be null or another kind of control; the cast then gives null and the base
    // class supplies the hint.
    if (const auto *edit = qobject_cast<const QLineEdit *>(focusWidget())) {
        if (!edit->placeholderText().isEmpty())
            return edit->placeholderText();
    }
    return TKarvelDialog::HintText();
}

QString TPasswordDialog::SeamText() const
{
    return ui->lblPrompt->text();
}

void TPasswordDialog::bbPasteClick()
{
    // paste inserts at the cursor, so the old text is removed first to make the clipboard replace
    // it instead of adding to it.
    ui->edtPwd->clear();
    ui->edtPwd->paste();
    ui->edtPwd->setFocus();
}

void TPasswordDialog::btnSkipClick()
{
    // mrYes keeps "Skip" apart from OK, so Execute does not copy whatever was typed before.
    done(mrYes);
}

void TPasswordDialog::OKBtnClick()
{
    // No length limit: every caller hands the answer to a logon, which
    // takes a passphrase of any length; nothing asked here is stored.
    done(mrOk);
}

void TPasswordDialog::CancelBtnClick()
{
    done(mrCancel);
}

namespace {

// Creates the global dialog, runs Run and frees the dialog again, also when
// Run raises.
template <typename F>
TModalResult RunPasswordDialog(F &&Run)
{
    TPasswordDialog *dialog = new TPasswordDialog();
    // The previous pointer is kept so that a nested password prompt hands the global back to the
    // outer dialog, or to null when there was none.
    TPasswordDialog *outer = PasswordDialog;
    PasswordDialog = dialog;
    // A local object's destructor runs on a normal return and on an exception alike, after the
    // return value has been formed.
    struct Cleanup
    {
        TPasswordDialog *dialog;
        TPasswordDialog *outer;
        ~Cleanup()
        {
            // Restored before the delete, so the global does not point to a dialog being
            // destroyed.
            PasswordDialog = outer;
            delete dialog;
        }
    } cleanup{dialog, outer};
    return Run(*dialog);
}

} // namespace

TModalResult InputPassword(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                           QString &Pwd, int &EncMode)
{
    // The lambda captures by reference, so Execute writes directly into the caller's Pwd and
    // EncMode; it runs before this function returns.
    return RunPasswordDialog(
        [&](TPasswordDialog &d) { return d.Execute(APos, Title, Prompt, Skip, Enc, Pwd, EncMode); });
}

TModalResult InputPassword(const QPoint &APos, const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                           QByteArray &Pwd, int &EncMode)
{
    // The QByteArray argument selects the overload that ignores Enc.
    return RunPasswordDialog(
        [&](TPasswordDialog &d) { return d.Execute(APos, Title, Prompt, Skip, Enc, Pwd, EncMode); });
}

TModalResult InputPassword(const QString &Title, const QString &Prompt, bool Skip, QByteArray &Pwd)
{
    int encMode = EncModeAuto;
    return InputPassword(DefaultPos, Title, Prompt, Skip, false, Pwd, encMode);
}
