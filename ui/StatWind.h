#pragma once
// The status window (form "Status"): a title, a status line, an
// information line, a progress bar and an optional Cancel button, shown
// non-modally while a long piece of work runs in the user-interface thread.
// The caller updates it through Status, Info and Progress, processes
// window messages now and then and polls Stopped; it closes the window
// with close(). The window is created once and stays until the program
// ends (the global StatusWindow).

#include "ui/KarvelDialog.h"

#include <QFontMetrics>
#include <QPoint>
#include <QString>
#include <memory>

class TNewProgressBar;
class TSVGIconImageCollection;
namespace Ui {
class TStatusWindow;
}

// Text shortened to MaxWidth pixels in the way paths are shortened: leading
// folders are replaced by "..."; a last name that is still too wide is cut
// at its end.
QString MinimizeName(const QString &Text, const QFontMetrics &Metrics, int MaxWidth);

class TStatusWindow : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TStatusWindow(QWidget *parent = nullptr);
    ~TStatusWindow() override;

    // Shows the window, or updates it while it is visible, and returns at
    // once. AllowBreak shows the Cancel button. Only a window that was not
    // visible sets up its bar (AInterval > 0: running block with that timer
    // interval in ms; < 0: normal bar at 0; 0: no bar) and its place (APos);
    // an empty Titel keeps the caption of a visible window.
    void ShowStatus(const QPoint &APos, const QString &Titel, const QString &Stat, bool AllowBreak,
                    int AInterval);

    // The status line and the information line, shortened to the bar's width.
    void SetStatus(const QString &Text);
    void SetInfo(const QString &Text);
    // The bar's position, kept between its Min and Max.
    void SetProgress(int Value);

    // False after each ShowStatus; true once Cancel was pressed.
    bool Stopped = false;

    TNewProgressBar *ProgressBar() const;

public slots:
    void btnCancelClick();

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CentreCancel();

    std::unique_ptr<Ui::TStatusWindow> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
};

// The one status window of a program (null until the program creates it).
extern TStatusWindow *StatusWindow;
