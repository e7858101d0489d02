#pragma once
// "Mail delivery status": the result of a test mail (success with the
// receivers, or failure with every error) and the SMTP log of the test,
// which the user may view or delete. The window is created at the first
// test and kept for later ones.

#include "ui/KarvelDialog.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TSVGIconImageCollection;
namespace Ui {
class TMailTestDialog;
}

namespace mail {

// Sizes of the window for a message (pure; form pixels).
struct TMailTestDialogSize
{
    int ClientWidth = 0;   // 110 % of the widest line + the text's left edge + Margin
    int TextHeight = 0;    // Lines x LineHeight
    int ClientHeight = 0;  // 3 x TextTop + TextHeight + GroupHeight + OkHeight
};
TMailTestDialogSize MailTestDialogSize(int TextWidth, int Lines, int LineHeight, int TextLeft, int TextTop,
                                       int Margin, int GroupHeight, int OkHeight);

// Shows a log file read-only: the suite's text viewer, modal and at the end
// of the text, unless a test sets another (null sets the viewer again).
using TLogViewer = std::function<void(QWidget *Owner, const QString &Title, const QString &FileName)>;
void SetMailLogViewer(TLogViewer Viewer);

class TMailTestDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TMailTestDialog(QWidget *parent = nullptr);
    ~TMailTestDialog() override;

    // Shows ACaption with the icon of DlgType (none for mtCustom) and the log
    // buttons for ALogFile; True after the window closed.
    bool Execute(const QString &ACaption, const QString &ALogFile, TMsgDlgType DlgType);

    QString LogFile() const { return lfn; }
    void FormShow() override;
    void FormAfterMonitorDpiChanged(int OldDpi, int NewDpi) override;
    QString SeamText() const override;
    int SeamKind() const override { return m_dlgType; }

public slots:
    void btbShowLogClick();
    void btbDelLogClick();
    void btbOKClick();

private:
    void scaleIcons(int FromDpi, int ToDpi);

    std::unique_ptr<Ui::TMailTestDialog> ui;
    TSVGIconImageCollection *imlIcons = nullptr;
    TSVGIconImageCollection *imlGlyphs = nullptr;
    QString lfn;
    TMsgDlgType m_dlgType = mtInformation;
};

// The window, once created.
extern TMailTestDialog *MailTestDialog;

// Creates the window at the first call (kept until the program ends) and
// runs Execute.
bool ShowMailTestDialog(const QString &ACaption, const QString &ALogFile, TMsgDlgType DlgType);

} // namespace mail
