/*
 * Shows the codes 00 to FF in a 17 x 17 table whose row 0 and column 0 are headings, and returns
 * the chosen code. SelectCharacter runs the dialog through Execute, which fills the grid for the
 * wanted font, shows it modally and reads the result after OK. A typed value and a double click
 * both work by setting the grid's selection, and CurrentCode reads nothing else.
 */
#include "ui/CharTableDlg.h"

#include "foundation/BuConsts.h"
#include "ui/FormRun.h"
#include "ui/FormUtils.h"
#include "ui/ZuButtons.h"
#include "ui_CharTableDlg.h"

#include <QTableWidget>

TCharTableDialog *CharTableDialog = nullptr;

// Row and Col are 1-based because index 0 is the heading; they stay untouched on false. "4A" is
// 74: row 74 / 16 + 1 = 5, column 10 + 1 = 11, and CharCodeOfCell(5, 11) gives 74 back.
bool CharCellOfHex(const QString &Text, int &Row, int &Col)
{
    bool ok = false;
    const uint value = Text.trimmed().toUInt(&ok, 16);
    // In base 16 toUInt accepts a 0x prefix itself, so the prefix has to be refused separately.
    if (!ok || Text.trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || value > 0xFF)
        return false;
    Row = static_cast<int>(value / 16) + 1;
    Col = static_cast<int>(value % 16) + 1;
    return true;
}

bool IsControlCharCode(int Code)
{
    return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F);
}

TCharTableDialog::TCharTableDialog(QWidget *parent) : TKarvelDialog(parent), ui(new Ui::TCharTableDialog)
{
    ui->setupUi(this);
    TranslateForm();
    imlGlyphs = SetButtonGlyphs(this, {{ui->OKBtn, "ok"}, {ui->CancelBtn, "cancel"}});
    SetCancelButton(ui->CancelBtn);
    SetReadOnlyTabStops(this, ScreenReaderActive);
    QFont f = ui->CharGrid->font();
    f.setPixelSize(13);
    ui->CharGrid->setFont(f);
    // The fallback of FillGrid when Execute gets an empty font name.
    DefFontName = f.family();
    // Two hexadecimal digits fill a 20-pixel cell: nothing elided.
    ui->CharGrid->setTextElideMode(Qt::ElideNone);
    ui->CharGrid->setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0px; }"));
}

TCharTableDialog::~TCharTableDialog() = default;

void TCharTableDialog::FillGrid()
{
    QFont head = ui->CharGrid->font();
    head.setPointSize(8);
    QFont chars(GridFontName.isEmpty() ? DefFontName : GridFontName);
    chars.setPointSize(8);
    const QColor headBack = palette().color(QPalette::Button);
    for (int r = 0; r < 17; ++r) {
        for (int c = 0; c < 17; ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            if (r == 0 || c == 0) {
                // The header row shows the low digit, the header column the high one.
                const int n = r == 0 ? c - 1 : r - 1;
                // In the corner n is -1, so it gets no text.
                if (n >= 0)
                    item->setText(QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper());
                item->setFont(head);
                item->setBackground(headBack);
                item->setFlags(Qt::ItemIsEnabled);
            } else {
                const int code = CharCodeOfCell(r, c);
                // A control character's cell stays blank but can still be selected.
                if (!IsControlCharCode(code))
                    item->setText(QString(QChar(code)));
                item->setFont(chars);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            // The table owns its items and deletes the one replaced, so FillGrid can run again.
            ui->CharGrid->setItem(r, c, item);
        }
    }
}

int TCharTableDialog::Execute(const QPoint &APos, const QString &FontName)
{
    SetFormPosition(APos);
    GridFontName = FontName;
    FillGrid();
    ui->CharGrid->setCurrentCell(1, 1);
    // Making a cell current also selects it. Without this, OK with no choice made would return
    // that cell's code.
    ui->CharGrid->clearSelection();
    if (ShowModal() != mrOk)
        return 0;
    const int code = CurrentCode();
    // 0 also stands for cancel, so a caller can't tell code 00 from no choice.
    return code < 0 ? 0 : code;
}

int TCharTableDialog::CurrentCode() const
{
    const QList<QTableWidgetItem *> sel = ui->CharGrid->selectedItems();
    if (sel.isEmpty())
        return -1;
    const int r = ui->CharGrid->row(sel.first());
    const int c = ui->CharGrid->column(sel.first());
    return r >= 1 && c >= 1 ? CharCodeOfCell(r, c) : -1;
}

void TCharTableDialog::leValueChange(const QString &Text)
{
    int row = 0, col = 0;
    if (CharCellOfHex(Text, row, col)) {
        ui->CharGrid->setCurrentCell(row, col);
    } else {
        // Drops the earlier match, so OK can't return a cell that the text no longer names.
        ui->CharGrid->clearSelection();
    }
}

void TCharTableDialog::CharGridDblClick(QTableWidgetItem *item)
{
    if (item && ui->CharGrid->row(item) >= 1 && ui->CharGrid->column(item) >= 1) {
        // Execute reads the selection once the dialog has closed, so it must be set before done().
        ui->CharGrid->setCurrentItem(item);
        done(mrOk);
    }
}

int SelectCharacter(const QPoint &APos, const QString &FontName)
{
    return RunUnitForm(CharTableDialog, [&](TCharTableDialog &d) { return d.Execute(APos, FontName); });
}
