#pragma once
// Cadenzo's weekday box: drawn by the window, each item (the blank one,
// then Monday to Sunday) as one blank followed by its text, in the list
// and in the closed box alike, in the active style's colours. The items'
// texts themselves stay as they are; only their drawing differs.

#include <QComboBox>

class TWeekDayBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TWeekDayBox(QWidget *Parent = nullptr);

    // How an item's text is drawn.
    static QString DrawnText(const QString &Text);

protected:
    void paintEvent(QPaintEvent *Event) override;
};
