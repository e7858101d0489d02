// Mailkeep's forms as a fresh install shows them (no Karvel.cfg, no
// settings), in icon style "none" and "plain", light and dark: every button
// shows what it does. The grabs of the main window are kept for a person to
// look at.

#include "mailkeep/MkMain.h"
#include "mailkeep/MkRun.h"
#include "mailkeep/SelectProfileDlg.h"
#include "platform/LogonType.h"
#include "testsupport/TestEnvironment.h"
#include "ui/tests/FormWalk.h"

#include <gtest/gtest.h>

namespace {

using namespace mailkeep;

TEST(FormWalk, EveryMailkeepFormShowsWhatItsButtonsDo)
{
    testsupport::TestEnvironment env;
    env.setEnv(platform::LogonTypeVariable, QStringLiteral("interactive"));
    formwalk::WalkFolder(QStringLiteral("mailkeep"), {QStringLiteral("dialogs")},
                         [&](formwalk::TWalk &walk, const QString &style) {
                             formwalk::WalkDialogs(walk, [&] {
                                 TMailkeepRun run;
                                 run.Init({}, DefaultMkPaths());
                                 TMainForm form(run);
                                 formwalk::WalkMainWindow(walk, form, QStringLiteral("mailkeep-") + style);
                                 TSelectProfileDialog profiles;
                                 profiles.ShowModal();
                             });
                         });
}

} // namespace
