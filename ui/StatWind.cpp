#include "ui/StatWind.h"

#include "foundation/BuConsts.h"
#include "ui/FormUtils.h"
#include "ui/NewProgress.h"
#include "ui/ZuButtons.h"
#include "ui_StatWind.h"

#include <QStringList>

TStatusWindow *StatusWindow = nullptr;

QString MinimizeName(const QString &Text, const QFontMetrics &Metrics, int MaxWidth)
{
    if (Metrics.horizontalAdvance(Text) <= MaxWidth)
        return Text;
    const QString dots = QStringLiteral("...");
    QStringList parts = Text.split(QLatin1Char('/'));
    // Drop leading folders (keeping a leading "/" as the first, empty part's
    // place) until the rest fits behind "...".
    while (parts.size() > 1) {
        parts.removeFirst();
        const QString s = dots + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        if (Metrics.horizontalAdvance(s) <= MaxWidth)
            return s;
    }
    return Metrics.elidedText(Text.section(QLatin1Char('/'), -1), Qt::ElideRight, MaxWidth);
}

TStatusWindow::TStatusWindow(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TStatusWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->btnCancel, "cancel"}});
    // A system colour does not fit the form file's number; the design's
    // background of the bar is the button highlight.
    ui->pbStatus->SetBackColor(clBtnHighlight);
    SetReadOnlyTabStops(this, ScreenReaderActive);
}

TStatusWindow::~TStatusWindow() = default;

TNewProgressBar *TStatusWindow::ProgressBar() const
{
    return ui->pbStatus;
}

void TStatusWindow::ShowStatus(const QPoint &APos, const QString &Titel, const QString &Stat, bool AllowBreak,
                               int AInterval)
{
    const bool wasVisible = isVisible();
    Stopped = false;
    const int buttonTop = ui->btnCancel->y();
    setFixedSize(width(), AllowBreak ? buttonTop + ui->btnCancel->height() + 5 : buttonTop);
    ui->btnCancel->setVisible(AllowBreak);
    if (!wasVisible || !Titel.isEmpty())
        setWindowTitle(Titel);
    ui->ProgLabel->clear();
    ui->StatusLabel->setText(Stat);
    if (!wasVisible) {
        if (AInterval > 0) {
            ui->pbStatus->setVisible(true);
            ui->pbStatus->SetInterval(AInterval);
            ui->pbStatus->SetStyle(npsContinuous);
            // Also when the bar had this style before: it runs again from
            // its start.
            ui->pbStatus->Reset();
        } else if (AInterval < 0) {
            ui->pbStatus->setVisible(true);
            ui->pbStatus->SetStyle(npsNormal);
            ui->pbStatus->SetPosition(0);
        } else {
            ui->pbStatus->Stop();
            ui->pbStatus->setVisible(false);
        }
        SetFormPosition(APos);
        CentreCancel();
    }
    if (wasVisible)
        repaint();
    else
        show();
}

void TStatusWindow::SetStatus(const QString &Text)
{
    ui->StatusLabel->setText(MinimizeName(Text, ui->StatusLabel->fontMetrics(), ui->pbStatus->width()));
}

void TStatusWindow::SetInfo(const QString &Text)
{
    ui->ProgLabel->setText(MinimizeName(Text, ui->StatusLabel->fontMetrics(), ui->pbStatus->width()));
}

void TStatusWindow::SetProgress(int Value)
{
    TNewProgressBar *bar = ui->pbStatus;
    bar->SetPosition(std::clamp(Value, std::min(bar->Min(), bar->Max()), std::max(bar->Min(), bar->Max())));
}

void TStatusWindow::btnCancelClick()
{
    Stopped = true;
}

void TStatusWindow::hideEvent(QHideEvent *event)
{
    // An unseen bar is not stepped (hidden or minimised); it keeps its
    // status, so a window shown or restored again shows it running.
    ui->pbStatus->Pause(true);
    TKarvelDialog::hideEvent(event);
}

void TStatusWindow::showEvent(QShowEvent *event)
{
    TKarvelDialog::showEvent(event);
    ui->pbStatus->Pause(false);
}

void TStatusWindow::resizeEvent(QResizeEvent *event)
{
    TKarvelDialog::resizeEvent(event);
    // The bar keeps its margins at both sides (anchored left and right).
    ui->pbStatus->resize(width() - 2 * ui->pbStatus->x(), ui->pbStatus->height());
    CentreCancel();
}

void TStatusWindow::CentreCancel()
{
    ui->btnCancel->move((width() - ui->btnCancel->width()) / 2, ui->btnCancel->y());
}
