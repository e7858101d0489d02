#pragma once
// "Character table": the characters 00 to FF of a font in a 16 x 16 grid
// (a header row and column with the hexadecimal digits), so that the user
// can pick a character the keyboard lacks. Typing a hexadecimal value
// selects its cell; OK or a double click on a cell chooses it.

#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <memory>

class QTableWidgetItem;
class TSVGIconImageCollection;
namespace Ui {
class TCharTableDialog;
}

// The grid cell (1-based row and column) of a character code and back.
inline int CharCodeOfCell(int Row, int Col)
{
    return (Col - 1) + 16 * (Row - 1);
}
// The cell a typed hexadecimal value (without prefix) selects: false for
// text that is no number and for values above FF.
bool CharCellOfHex(const QString &Text, int &Row, int &Col);
// Control characters (C0, DEL and C1) never go into a single-line text.
bool IsControlCharCode(int Code);

class TCharTableDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TCharTableDialog(QWidget *parent = nullptr);
    ~TCharTableDialog() override;

    // Shows the characters of FontName at APos; the chosen code, 0 on cancel.
    int Execute(const QPoint &APos, const QString &FontName);
    // The code of the current character cell (-1 when none).
    int CurrentCode() const;

    QString DefFontName;   // the grid's own font (headers)
    QString GridFontName;  // the font whose characters are shown

public slots:
    void leValueChange(const QString &Text);
    void CharGridDblClick(QTableWidgetItem *item);

private:
    void FillGrid();

    std::unique_ptr<Ui::TCharTableDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
};

// The dialog while SelectCharacter shows it.
extern TCharTableDialog *CharTableDialog;

// Creates the dialog, shows it and frees it: the chosen code, 0 on cancel.
int SelectCharacter(const QPoint &APos, const QString &FontName);
