#pragma once
// Two controls with check boxes.
//
// TCheckComboBox: a drop-down list whose items carry check boxes. The list
// stays open while the user ticks items (by click or Space); the closed
// control shows the short texts of the ticked items joined by "," (or a
// fixed Caption), and its hint the long texts after HintPrefix. An item's
// text is "long text|short text" (a text without "|" is both). The
// scheduled-task wizard picks weekdays, weeks and days of the month with it.
// A tick changed in the list raises CheckClick only; the box's current
// index stays -1 (choosing in the list never replaces its text).
//
// TCheckGroupBox: a group box whose caption is a check box; its child
// controls are enabled exactly while it is ticked.

#include "ui/StyleUtils.h"   // TColor

#include <QComboBox>
#include <QGroupBox>
#include <QString>
#include <bitset>
#include <cstdint>

// A set of item indexes 0 to 255.
using TSelected = std::bitset<256>;

class TCheckComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(int DefaultIndex READ DefaultIndex WRITE SetDefaultIndex)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString HintPrefix READ HintPrefix WRITE SetHintPrefix)
public:
    explicit TCheckComboBox(QWidget *parent = nullptr);
    ~TCheckComboBox() override;

    // Takes the drop-down list over again (the wizard calls it when shown).
    void Init();
    QString GetLongString(int Index) const;
    QString GetShortString(int Index) const;
    // Adds an item with its tick; the new index.
    int AddChecked(const QString &Text, bool Checked);
    // Sets one tick (nothing outside the list) and raises CheckClick.
    void SetChecked(int Index, bool Checked);
    bool IsChecked(int Index) const;
    void CheckAll(bool Checked);
    int CheckedCount();
    TSelected SelectedIndexes() const;
    void SetSelectedIndexes(const TSelected &Set);
    // One bit per item among the first 32.
    uint32_t Selected();
    void SetSelected(uint32_t Bits);

    int DefaultIndex() const { return FDefaultIndex; }
    void SetDefaultIndex(int Index);
    QString Caption() const { return FFixedText; }
    void SetCaption(const QString &Text);
    QString HintPrefix() const { return FHintPrefix; }
    void SetHintPrefix(const QString &Text);
    TColor ColorFocus() const { return FColorFocus; }
    void SetColorFocus(TColor c) { FColorFocus = c; update(); }
    TColor ColorNotFocus() const { return FColorNotFocus; }
    void SetColorNotFocus(TColor c) { FColorNotFocus = c; update(); }
    // The text the closed control shows (Caption, else the summary).
    QString DisplayText();
    // The short texts of the ticked items joined by ",".
    QString Summary();

    void hidePopup() override;

signals:
    void CheckClick();
    void CloseUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void CalcText();
    void Toggle(int Index);
    void ItemsInserted(int First, int Last);

    TColor FColorFocus = 0xF0CAA6;
    TColor FColorNotFocus = clInfoBk;
    int FDefaultIndex = -1;
    int FCheckedCount = 0;
    QString FFixedText;
    QString FHintPrefix;
    QString sHint;
    bool bCalcText = true;
};

class TCheckGroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TCheckGroupBox(QWidget *parent = nullptr);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool Checked);
    QString Caption() const { return title(); }
    void SetCaption(const QString &Text);
    // Every child control is enabled exactly when the box is ticked.
    void ApplyChecked();

signals:
    // Raised after the user clicked the caption's check box.
    void CheckClick();

protected:
    void childEvent(QChildEvent *event) override;
};
