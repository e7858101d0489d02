#pragma once
// The find dialog of the text viewer: a search text, match case, whole
// words and the direction (upwards by default: a log is read from its end).

#include "ui/KarvelDialog.h"

#include <QPoint>
#include <memory>

struct TFindOptions;
namespace Ui {
class TFindTextDialog;
}

class TFindTextDialog : public TKarvelDialog
{
    Q_OBJECT
public:
    explicit TFindTextDialog(QWidget *parent = nullptr);
    ~TFindTextDialog() override;

    // Shows Options; on "Find next" (mrOk) they take what was entered.
    bool Execute(const QPoint &APos, TFindOptions &Options);

public slots:
    void btFindClick();
    void btCancelClick();

private:
    std::unique_ptr<Ui::TFindTextDialog> ui;
};
