/*
 * Asks a question with buttons named by the caller and packs the answer into one int. Execute
 * stores its arguments in members, FormShow turns them into controls, ButtonClick notes the
 * clicked button's Tag in m_selection, and Execute reads that back once ShowModal returns. The
 * geometry and the focus rule are plain functions without widgets, which FormShow feeds with
 * measured sizes. ShowSelectDialog runs the global form, or a local one while the global form is
 * visible.
 */
#include "ui/SelectDialog.h"

#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "ui/FormUtils.h"
#include "ui/MsgDialogs.h"

#include "ui_SelectDialog.h"

#include <QFontInfo>
#include <algorithm>

TSelectDialog *SelectDialog = nullptr;

namespace {

// Execute passes the message type to Pixmap as the icon index, so this order has to follow
// TMsgDlgType; mtCustom shows no icon.
const char *const IconNames[] = {"warning", "error", "info-blue", "query-green"};

int FontPixelHeight(const QFont &font, int dpi)
{
    // pixelSize is -1 for a font set in points, which is converted at 72 points to the inch: 9 pt
    // at 96 DPI gives 12 pixels.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return qRound(font.pointSizeF() * dpi / 72.0);
}

} // namespace

QString MsgDlgTypeCaption(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning: return DGetText(DialogsTextDomain, "Warning");
    case mtError: return DGetText(DialogsTextDomain, "Error");
    case mtInformation: return DGetText(DialogsTextDomain, "Information");
    case mtConfirmation: return DGetText(DialogsTextDomain, "Confirm");
    case mtCustom: break;
    }
    return QString();
}

TSelectLayout CalcSelectLayout(const TSelectLayoutInput &in)
{
    auto s = [&](int v) { return MulDiv(v, in.Dpi, 96); };
    TSelectLayout out;
    const int W = s(in.ButtonWidth > 0 ? in.ButtonWidth : 105);
    // The form starts with room for three buttons: at 96 DPI and the default width 70 + 3 * 105 =
    // 385, leaving 385 - 50 - 10 = 325 for the text. A wider text stretches the form.
    int clientWidth = s(70) + 3 * W;
    const int L = s(50);
    const int G = s(10);
    const int F = in.FontHeight;

    // TextWidth is measured with the plain font, so bold text gets a quarter more: 200 becomes
    // 250.
    int textWidth = in.Bold ? in.TextWidth * 5 / 4 : in.TextWidth;
    // Integer steps: a font height of 11 gives 13 per line, so two lines take 26 + 10 = 36.
    const int captionHeight = in.LineCount * (F * 12 / 10) + G;
    if (textWidth < clientWidth - L - G)
        textWidth = clientWidth - L - G;
    else
        clientWidth = L + textWidth + G;
    out.Caption = QRect(L, in.CaptionTop, textWidth, captionHeight);

    int Y = in.CaptionTop + captionHeight + 2 * G;
    const int H = F * 24 / 10;
    const int pitch = H * 30 / 26;
    if (in.HasOption) {
        out.Option = QRect(L, Y - G / 2, clientWidth - L - G, in.OptionHeight);
        Y += in.OptionHeight;
    }
    const int N = std::max(0, in.ButtonCount);
    // Left edge of the three button columns: 385 - 315 - 20 = 50 in the example above, in line
    // with the caption.
    const int X0 = clientWidth - 3 * W - 4 * s(5);
    for (int row = 0; row < N / 3; ++row) {
        for (int j = 0; j < 3; ++j)
            out.Buttons << QRect(X0 + j * (W + 5), Y, W, H);
        Y += pitch;
    }
    // The last row holds the N % 3 remaining buttons and the cancelling one, pushed to the right.
    // Four caller buttons give a full row, then R = 2 in columns 1 and 2. The list thus has N + 1
    // rectangles, which FormShow relies on.
    const int R = N % 3 + 1;
    for (int k = 0; k < R; ++k)
        out.Buttons << QRect(X0 + (3 - R + k) * (W + 5), Y, W, H);
    out.ClientWidth = clientWidth;
    // Y is still the top of the last row, so pitch adds that row's own height and the gap below
    // it.
    out.ClientHeight = pitch + Y + s(5);
    return out;
}

int SelectFocusIndex(int PreSelection, int N)
{
    // Masking drops the check box's bit: 258 asks for button 2, 256 for button 0. With N = 3 a
    // value of 5 becomes -1 and ends as 3.
    int sel = PreSelection;
    if (sel > 0) {
        sel &= 0xFF;
        if (sel > N)
            sel = -1;
    }
    return sel < 0 ? N : sel;
}

// ---- the form ------------------------------------------------------------------------------

TSelectDialog::TSelectDialog(QWidget *parent)
    : TKarvelDialog(parent), ui(new Ui::TSelectDialog),
      m_imlIcons(new TSVGIconImageCollection(this))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_imlIcons->setObjectName(QStringLiteral("imlIcons"));
    TranslateForm();
    for (const char *name : IconNames)
        m_imlIcons->Add(QString::fromLatin1(name), DialogIconSvg(QString::fromLatin1(name)));
    m_imlIcons->SetSize(QSize(ScaleForDpiValue(32, CurrentDpi()), ScaleForDpiValue(32, CurrentDpi())));
    LoadDialogIcons({m_imlIcons});
    ActiveScreenReader = IsScreenReaderActive();
}

TSelectDialog::~TSelectDialog()
{
    delete ui;
}

void TSelectDialog::FormAfterMonitorDpiChanged(int OldDpi, int NewDpi)
{
    const QSize s = m_imlIcons->Size();
    m_imlIcons->SetSize(QSize(RescaleDpiValue(s.width(), OldDpi, NewDpi),
                              RescaleDpiValue(s.height(), OldDpi, NewDpi)));
}

// The members are written before ShowModal because FormShow builds the controls from them.
// m_selection starts at -1, so a run that ends without a button click counts as cancelled.
int TSelectDialog::Execute(const QPoint &APos, const QString &ATitle, const QString &ACaption,
                           TMsgDlgType DlgType, TFontStyles ACaptionFormat,
                           const TButtonArray &AButtons, const QString &AOption, int ButtonWidth,
                           int PreSelection, const QString &DefaultButton)
{
    setWindowTitle(ATitle.isEmpty() ? MsgDlgTypeCaption(DlgType) : ATitle);
    m_caption = ACaption;
    m_option = AOption;
    m_default = DefaultButton;
    m_fButtons = AButtons;
    m_bw = ButtonWidth;
    m_preSel = PreSelection;
    m_dlgType = DlgType;
    m_bold = ACaptionFormat.Contains(fsBold);

    QFont f = font();
    f.setBold(m_bold);
    f.setItalic(ACaptionFormat.Contains(fsItalic));
    f.setUnderline(ACaptionFormat.Contains(fsUnderline));
    f.setStrikeOut(ACaptionFormat.Contains(fsStrikeOut));
    ui->stCaption->setFont(f);

    if (DlgType == mtCustom) {
        ui->imgIcon->hide();
    } else {
        ui->imgIcon->show();
        ui->imgIcon->setPixmap(m_imlIcons->Pixmap(DlgType, QSize(), devicePixelRatioF()));
    }
    m_selection = -1;
    SetFormPosition(APos, false);
    ShowModal();

    int result = m_selection;
    // A cancelled run stays negative even with the box ticked; button 2 with the box ticked gives
    // 258.
    if (result >= 0 && ui->cbOption->isChecked())
        result += 256;
    for (QPushButton *b : std::as_const(m_buttons))
        delete b;
    m_buttons.clear();
    return result;
}

void TSelectDialog::FormShow()
{
    for (QPushButton *b : std::as_const(m_buttons))
        delete b;
    m_buttons.clear();

    const int dpi = CurrentDpi();
    // Going through \n first keeps an existing \r\n from becoming \r\r\n when single line feeds
    // are widened.
    const QString caption = QString(m_caption).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                .replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QFont plain = font();
    TSelectLayoutInput in;
    in.Dpi = dpi;
    in.FontHeight = FontPixelHeight(ui->stCaption->font(), dpi);
    in.TextWidth = MaxTextWidth(caption, plain);
    in.LineCount = GetLineCount(caption);
    in.Bold = m_bold;
    in.ButtonWidth = m_bw;
    in.ButtonCount = static_cast<int>(m_fButtons.size());
    in.HasOption = !m_option.isEmpty();
    in.OptionHeight = ui->cbOption->height();
    in.CaptionTop = ui->stCaption->y();
    const TSelectLayout lay = CalcSelectLayout(in);

    ui->stCaption->setText(QString(caption).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    ui->stCaption->setGeometry(lay.Caption);
    ui->stCaption->setFocusPolicy(ActiveScreenReader ? Qt::TabFocus : Qt::NoFocus);

    // Execute reads the box even when it is hidden, so a tick left from an earlier run would add
    // 256 to this answer.
    ui->cbOption->setChecked(false);
    if (m_option.isEmpty()) {
        ui->cbOption->hide();
    } else {
        ui->cbOption->setGeometry(lay.Option);
        ui->cbOption->setText(m_option);
        // The test for a positive value matters: -1 has the 256 bit set as well.
        ui->cbOption->setChecked(m_preSel > 0 && (m_preSel & 256) != 0);
        ui->cbOption->show();
    }

    const int N = static_cast<int>(m_fButtons.size());
    for (int i = 0; i <= N; ++i) {
        auto *b = new QPushButton(this);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setGeometry(lay.Buttons.at(i));
        if (i < N) {
            b->setObjectName(QStringLiteral("btSelect%1").arg(i));
            b->setText(m_fButtons.at(i));
            b->setProperty("Tag", i);
        } else {
            b->setObjectName(QStringLiteral("btCancel"));
            b->setText(m_default.isEmpty() ? DGetText(DialogsTextDomain, "Cancel") : m_default);
            // With no caller buttons, a click on the last one answers 0 instead of -1.
            b->setProperty("Tag", N == 0 ? 0 : -1);
            SetCancelButton(b);
        }
        // The N + 1 buttons share one modal result; the Tag tells them apart.
        SetButtonModalResult(b, mrOk);
        connect(b, SIGNAL(clicked()), this, SLOT(ButtonClick()));
        b->show();
        m_buttons << b;
    }
    resize(lay.ClientWidth, lay.ClientHeight);

    m_selection = -1;
    const int focus = SelectFocusIndex(m_preSel, N);
    // Tab order: the question, then the buttons; the check box first for a
    // screen reader, else after the buttons.
    QList<QWidget *> order;
    order << ui->stCaption;
    if (ActiveScreenReader && !m_option.isEmpty())
        order << ui->cbOption;
    for (QPushButton *b : std::as_const(m_buttons))
        order << b;
    if (!ActiveScreenReader && !m_option.isEmpty())
        order << ui->cbOption;
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order.at(i), order.at(i + 1));
    // With a screen reader the form starts with no focused control. Otherwise focus lies within
    // 0..N, which fits the N + 1 buttons.
    if (ActiveScreenReader) {
        if (QWidget *f = focusWidget())
            f->clearFocus();
    } else {
        m_buttons.at(focus)->setFocus();
    }
}

void TSelectDialog::ButtonClick()
{
    if (auto *b = qobject_cast<QPushButton *>(sender()))
        m_selection = b->property("Tag").toInt();
}

QString TSelectDialog::SeamText() const
{
    return m_caption;
}

// ---- routines ------------------------------------------------------------------------------

TSelectDialog *GetSelectDialog()
{
    if (!SelectDialog) {
        SelectDialog = new TSelectDialog();
        SelectDialog->setObjectName(QStringLiteral("SelectDialog"));
    }
    return SelectDialog;
}

int ShowSelectDialog(const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat, const TButtonArray &AButtons,
                     const QString &AOption, int ButtonWidth, int PreSelection,
                     const QString &DefaultButton)
{
    // The global form may be in a run of its own further up the stack; then
    // this call gets a form of its own instead of freeing that one.
    if (SelectDialog && SelectDialog->isVisible()) {
        TSelectDialog own;
        own.setObjectName(QStringLiteral("SelectDialog"));
        return own.Execute(DefaultPos, ATitle, ACaption, DlgType, ACaptionFormat, AButtons,
                           AOption, ButtonWidth, PreSelection, DefaultButton);
    }
    TSelectDialog *form = GetSelectDialog();
    const int result = form->Execute(DefaultPos, ATitle, ACaption, DlgType, ACaptionFormat,
                                     AButtons, AOption, ButtonWidth, PreSelection, DefaultButton);
    // Clearing the pointer along with the form makes the next GetSelectDialog build a new one
    // instead of handing out a freed form.
    if (SelectDialog == form) {
        SelectDialog = nullptr;
        delete form;
    }
    return result;
}
