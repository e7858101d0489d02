/*
 * Lets the user edit a text in a modal window and writes the result back when the window ends with
 * OK. Execute fills the memo, measures its longest line, widens the window through MemoClientWidth
 * and then runs the modal loop. For a comma text each element becomes one line, and the lines are
 * packed again afterwards.
 */
#include "ui/MemoDlg.h"

#include "foundation/BuConsts.h"
#include "foundation/DelimitedText.h"
#include "ui/FormRun.h"
#include "ui/FormUtils.h"
#include "ui/ZuButtons.h"
#include "ui_MemoDlg.h"

#include <QPlainTextEdit>
#include <QScreen>

TMemoDialog *MemoDialog = nullptr;

int MemoClientWidth(int ClientWidth, int TextWidth, int HalfWorkArea)
{
    // The tenth added leaves room around the text. At a client width of 500, a text of 400 needs
    // 440 and changes nothing; a text of 600 needs 660, which a half work area of 640 cuts to 640.
    const int needed = TextWidth * 110 / 100;
    if (ClientWidth >= needed)
        return ClientWidth;
    return qMin(needed, HalfWorkArea);
}

TMemoDialog::TMemoDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TMemoDialog)
{
    ui->setupUi(this);
    // No border icons: only the title.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    ui->Descriptor->setFocusPolicy(Qt::TabFocus);
}

TMemoDialog::~TMemoDialog() = default;

bool TMemoDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText,
                          bool UseCommaText)
{
    SetFormPosition(APos);
    setWindowTitle(Titel);
    ui->Descriptor->setText(Desc);
    ui->Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ui->Memo->setPlainText(UseCommaText ? SetCommaText(AText).join(QLatin1Char('\n')) : AText);
    // Read back from the memo, so the lines measured are the ones it really holds, separated by
    // plain LF.
    const QStringList shown = ui->Memo->toPlainText().split(QLatin1Char('\n'));
    const int textWidth = MaxListWidth(shown, ui->Memo->font());
    ui->Memo->setToolTip(Desc);
    ui->Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui->Memo->moveCursor(QTextCursor::End);

    const QScreen *screen = ScreenNearest(pos());
    const int half = screen ? screen->availableGeometry().width() / 2 : 640;
    resize(MemoClientWidth(width(), textWidth, half), height());
    ui->Memo->setFocus();
    if (ShowModal() != mrOk)
        return false;
    const QString text = ui->Memo->toPlainText();
    // Reached after OK alone; on any other result AText keeps the caller's value.
    AText = UseCommaText ? GetCommaText(text.split(QLatin1Char('\n'))) : text;
    return true;
}

bool EditMemoText(const QPoint &APos, const QString &Titel, const QString &Desc, QString &AText)
{
    return RunUnitForm(MemoDialog, [&](TMemoDialog &d) { return d.Execute(APos, Titel, Desc, AText, false); });
}
