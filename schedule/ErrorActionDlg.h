#pragma once
// "Subsequent action": the kinds of backup errors after which the main
// backup program leaves out its end action (standby, shut down ...). The
// checked kinds form the mask of the option "erractions".

#include "ui/KarvelDialog.h"

#include <QPoint>
#include <QString>
#include <memory>

namespace Ui {
class TErrorActionDialog;
}
class TSVGIconImageCollection;

// The bits of the mask, one per check box (cbErr1 ... cbErr16).
inline constexpr int ErrTaskFileNotFound = 1;
inline constexpr int ErrDestinationNotAccessible = 2;
inline constexpr int ErrSourceNotFound = 4;
inline constexpr int ErrInvalidTask = 8;
inline constexpr int ErrOtherErrors = 16;

class TErrorActionDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TErrorActionDialog(QWidget *parent = nullptr);
    ~TErrorActionDialog() override;

    // Shows the mask for the end action SubAction (its caption, such as
    // "Shutdown"); True when confirmed, CheckMask is then the checked bits.
    bool Execute(const QPoint &APos, const QString &SubAction, int &CheckMask);


private:
    std::unique_ptr<Ui::TErrorActionDialog> ui;
    TSVGIconImageCollection *imlGlyphs = nullptr;
};

// The dialog while EditErrorActions shows it.
extern TErrorActionDialog *ErrorActionDialog;

// Creates the dialog for the call, runs Execute and frees it again.
bool EditErrorActions(const QPoint &APos, const QString &SubAction, int &CheckMask);
