#pragma once
// The select dialog: a question, a row of buttons the caller names, an
// optional check box and a last button that cancels. It answers with one
// number: the chosen button's index (0 for the first), plus 256 when the
// check box is ticked; -1 (any negative value) when cancelled.
//
// PreSelection uses the same encoding: its low byte is the button that has
// the focus (a value above the number of buttons, or a negative one, puts
// it on the last button), 256 ticks the check box at the start.

#include "foundation/BuConsts.h"   // TFontStyles
#include "ui/FormUtils.h"
#include "ui/KarvelDialog.h"

#include <QList>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QStringList>

class TSVGIconImageCollection;
namespace Ui { class TSelectDialog; }

using TButtonArray = QStringList;

// Lengths of the layout at 96 DPI, and the pure layout itself.
struct TSelectLayoutInput
{
    int Dpi = 96;
    int FontHeight = 11;      // absolute pixel height of the question's font
    int TextWidth = 0;        // widest line of the question (before the bold factor)
    int LineCount = 1;
    bool Bold = false;
    int ButtonWidth = 0;      // at 96 DPI; 0: 105
    int ButtonCount = 0;      // the caller's buttons
    bool HasOption = false;
    int OptionHeight = 26;    // the check box's height (already in pixels)
    int CaptionTop = 10;
};
struct TSelectLayout
{
    int ClientWidth = 0;
    int ClientHeight = 0;
    QRect Caption;
    QRect Option;             // empty when there is no check box
    QList<QRect> Buttons;     // the caller's buttons, then the last one
};
TSelectLayout CalcSelectLayout(const TSelectLayoutInput &in);

// The button that gets the focus for PreSelection with N caller buttons:
// 0..N (N is the last button).
int SelectFocusIndex(int PreSelection, int N);

class TSelectDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TSelectDialog(QWidget *parent = nullptr);
    ~TSelectDialog() override;

    int Execute(const QPoint &APos, const QString &ATitle, const QString &ACaption,
                TMsgDlgType DlgType, TFontStyles ACaptionFormat, const TButtonArray &AButtons,
                const QString &AOption = QString(), int ButtonWidth = 0, int PreSelection = -1,
                const QString &DefaultButton = QString());

    // The buttons of the current run (the caller's, then the last one).
    const QList<QPushButton *> &Buttons() const { return m_buttons; }
    int Selection() const { return m_selection; }
    // The screen-reader flag read when the form was created (tests set it).
    bool ActiveScreenReader = false;

    void FormShow() override;
    void FormAfterMonitorDpiChanged(int OldDpi, int NewDpi) override;
    QString SeamText() const override;
    int SeamKind() const override { return m_dlgType; }

public slots:
    void ButtonClick();

private:
    Ui::TSelectDialog *ui;
    TSVGIconImageCollection *m_imlIcons;
    QList<QPushButton *> m_buttons;
    int m_selection = -1;
    int m_bw = 0;
    int m_preSel = -1;
    TMsgDlgType m_dlgType = mtConfirmation;
    bool m_bold = false;
    QString m_caption;
    QString m_option;
    QString m_default;
    TButtonArray m_fButtons;
};

// The global form (created by GetSelectDialog, freed by ShowSelectDialog).
extern TSelectDialog *SelectDialog;

// The global form, created first when it does not exist.
TSelectDialog *GetSelectDialog();

// Execute at DefaultPos on the global form, which is freed afterwards.
int ShowSelectDialog(const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat, const TButtonArray &AButtons,
                     const QString &AOption = QString(), int ButtonWidth = 0,
                     int PreSelection = -1, const QString &DefaultButton = QString());

// The translated standard caption of a message type ("" for mtCustom).
QString MsgDlgTypeCaption(TMsgDlgType DlgType);
