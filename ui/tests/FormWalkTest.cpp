// Every form of the shared dialogs, in icon style "none" and "plain": no
// button without a glyph or a caption.

#include "testsupport/TestEnvironment.h"
#include "ui/CharTableDlg.h"
#include "ui/EditHistListDlg.h"
#include "ui/FindTextDialog.h"
#include "ui/InpText.h"
#include "ui/InputQuery.h"
#include "ui/InputString.h"
#include "ui/ListSelectDialog.h"
#include "ui/MemoDlg.h"
#include "ui/MsgDialogs.h"
#include "ui/NewPasswordDialog.h"
#include "ui/PasswordDialog.h"
#include "ui/PhDlg.h"
#include "ui/SelectDialog.h"
#include "ui/SelectFromListDlg.h"
#include "ui/ShellDirDlg.h"
#include "ui/ShowFilesDlg.h"
#include "ui/ShowTextDialog.h"
#include "ui/StatWind.h"
#include "ui/tests/FormWalk.h"

#include <gtest/gtest.h>

namespace {

// Called once per icon style. A new .ui form in the ui folder needs a call here, or WalkFolder
// reports it as not walked.
void WalkSharedDialogs(formwalk::TWalk &walk, const testsupport::TestEnvironment &env)
{
    // The calls can run one after another without a user, because the seam checks each dialog and
    // closes it, which lets its modal call return.
    formwalk::WalkDialogs(walk, [&] {
        // The message window with every kind of message and its buttons.
        for (TMsgDialogType type : {mdtInformation, mdtWarning, mdtError, mdtConfirm, mdtConfirmError,
                                    mdtConfirmRetry, mdtConfirmCancel, mdtConfirmYesNo})
            ShowMessageDialog(QStringLiteral("Message|Text"), type);
        ShowSelectDialog(QStringLiteral("Title"), QStringLiteral("Caption"), mtConfirmation, {},
                         {QStringLiteral("&First"), QStringLiteral("&Second")});
        formwalk::ShowOwn<TCharTableDialog>();
        formwalk::ShowOwn<TEditHistListDialog>();
        formwalk::ShowOwn<TFindTextDialog>();
        formwalk::ShowOwn<TInputTextDialog>();
        formwalk::ShowOwn<TInputQueryDialog>();
        formwalk::ShowOwn<TInputStringDialog>();
        formwalk::ShowOwn<TListSelectDialog>();
        formwalk::ShowOwn<TMemoDialog>();
        formwalk::ShowOwn<TNewPwdDialog>();
        formwalk::ShowOwn<TPasswordDialog>();
        formwalk::ShowOwn<TPlaceHolderDialog>();
        formwalk::ShowOwn<TSelectFromListDialog>();
        formwalk::ShowOwn<TShellDirDialog>();
        formwalk::ShowOwn<TShowFilesDialog>();
        // The text viewer needs a real file to open, so one is written to the test environment,
        // again on the second pass.
        const QString log = env.writeFile(QStringLiteral("run.log"), "line 1\nline 2\n");
        ShowTextFile(QStringLiteral("Log"), log, QStringLiteral("Previous run"), QStringLiteral("Next run"),
                     QStringLiteral("Karvel -"), QStringLiteral("Previous error"), QStringLiteral("Next error"),
                     QStringLiteral("  *** "), QStringLiteral("Logs|*.log"), QPoint(0, -1), -1, stModal,
                     TShowDlgButtons::FromBits(0x1FF), DefaultPrinterSettings(), 0);
        FreeShowTextDialog();
    });
    // The status window is not modal: it is checked as it shows.
    TStatusWindow status;
    status.show();
    // The seam handles modal dialogs, so this window is passed to Check directly. That also adds
    // its name to the walked forms.
    walk.Check(status);
}

TEST(FormWalk, EverySharedDialogShowsWhatItsButtonsDo)
{
    // Lives outside WalkFolder so that both passes of the lambda share one environment. The style
    // name is ignored, since no grabs are kept here.
    testsupport::TestEnvironment env;
    formwalk::WalkFolder(QStringLiteral("ui"), {QStringLiteral("dialogs")},
                         [&](formwalk::TWalk &walk, const QString &) { WalkSharedDialogs(walk, env); });
}

// The walk finds what it looks for.
TEST(FormWalk, FindsButtonsThatShowNothing)
{
    QWidget form;
    form.setObjectName(QStringLiteral("Form"));
    TSVGIconImageCollection icons;
    icons.AddBuiltin(QStringLiteral("doc-open"));
    // An entry with empty SVG data: index 1 exists in the list but has nothing to draw.
    icons.Add(QStringLiteral("blank"), QByteArray());
    auto *fine = new TZuButton(&form);
    fine->setObjectName(QStringLiteral("fine"));
    fine->SetImages(&icons);
    fine->SetImageIndex(0);
    auto *captionOnly = new TZuButton(&form);
    captionOnly->setObjectName(QStringLiteral("captionOnly"));
    // The ampersand is dropped before the caption is tested; "Go" remains, so this button is
    // accepted without an image.
    captionOnly->setText(QStringLiteral("&Go"));
    auto *blank = new TZuButton(&form);
    blank->setObjectName(QStringLiteral("blank"));
    blank->SetImages(&icons);
    blank->SetImageIndex(1);
    auto *beyond = new TZuSpeedButton(&form);
    beyond->setObjectName(QStringLiteral("beyond"));
    beyond->SetImages(&icons);
    // The list has 2 icons, so 5 is out of range. The caption set below prevents a second fault
    // for this button, while blank has none and gets two.
    beyond->SetImageIndex(5);
    beyond->setText(QStringLiteral("Beyond"));
    auto *bare = new QPushButton(&form);
    bare->setObjectName(QStringLiteral("bare"));
    const QStringList faults = formwalk::ButtonFaults(form);
    // The faults follow the order in which the buttons were created, so moving a button above
    // changes this list.
    EXPECT_EQ(faults, (QStringList{QStringLiteral("Form.blank: icon \"blank\" has no image"),
                                   QStringLiteral("Form.blank: neither a glyph nor a caption"),
                                   QStringLiteral("Form.beyond: image index 5 names no icon (the list has 2)"),
                                   QStringLiteral("Form.bare: neither an icon nor a caption")}))
        << faults.join(QLatin1Char('\n')).toStdString();

    // On screen: a glyph that draws is seen, a button without one is told.
    form.resize(300, 60);
    // Buttons narrower or lower than 4 pixels are skipped by UndrawnGlyphs, so both tested ones
    // get a real size.
    fine->setGeometry(0, 0, 40, 40);
    captionOnly->setGeometry(50, 0, 60, 40);
    // Hidden buttons are skipped, which leaves fine and captionOnly for the check on screen.
    blank->hide();
    beyond->hide();
    bare->hide();
    form.show();
    // UndrawnGlyphs ignores captions, so captionOnly is reported here although ButtonFaults
    // accepted it. For fine, the grabs with and without its image must differ by at least 60 in
    // lightness in 15 or more pixels.
    EXPECT_EQ(formwalk::UndrawnGlyphs(form), (QStringList{QStringLiteral("Form.captionOnly: no glyph")}));
}

} // namespace
