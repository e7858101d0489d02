// Launchet's forms as a fresh install shows them (no Karvel.cfg, no group),
// in icon style "none" and "plain", light and dark: every button shows what
// it does. The grabs of the main window are kept for a person to look at.

#include "launchet/AppDlg.h"
#include "launchet/LaunchetMain.h"
#include "launchet/LaunchetRun.h"
#include "launchet/MailDlg.h"
#include "platform/LogonType.h"
#include "testsupport/TestEnvironment.h"
#include "ui/tests/FormWalk.h"

#include <gtest/gtest.h>

namespace {

using namespace launchet;

TEST(FormWalk, EveryLaunchetFormShowsWhatItsButtonsDo)
{
    testsupport::TestEnvironment env;
    env.setEnv(platform::LogonTypeVariable, QStringLiteral("interactive"));
    formwalk::WalkFolder(QStringLiteral("launchet"), {QStringLiteral("dialogs")},
                         [&](formwalk::TWalk &walk, const QString &style) {
                             formwalk::WalkDialogs(walk, [&] {
                                 TLaunchetRun run;
                                 run.IniName = env.path(QStringLiteral("Launchet.ini"));
                                 TMainForm form(run);
                                 formwalk::WalkMainWindow(walk, form, QStringLiteral("launchet-") + style);
                                 TAppDialog app;
                                 app.ShowModal();
                                 TMailDialog mail;
                                 mail.ShowModal();
                             });
                         });
}

} // namespace
