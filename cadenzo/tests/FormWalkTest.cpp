// Cadenzo's main window as a fresh install shows it (no Karvel.cfg, no
// schedule), in icon style "none" and "plain", light and dark: every button
// shows what it does. The grabs are kept for a person to look at.

#include "cadenzo/CadenzoMain.h"
#include "platform/LogonType.h"
#include "testsupport/TestEnvironment.h"
#include "ui/tests/FormWalk.h"

#include <gtest/gtest.h>

namespace {

TEST(FormWalk, EveryCadenzoFormShowsWhatItsButtonsDo)
{
    testsupport::TestEnvironment env;
    env.setEnv(platform::LogonTypeVariable, QStringLiteral("interactive"));
    formwalk::WalkFolder(QStringLiteral("cadenzo"), {QStringLiteral("dialogs")},
                         [&](formwalk::TWalk &walk, const QString &style) {
                             formwalk::WalkDialogs(walk, [&] {
                                 THauptForm form({});
                                 formwalk::WalkMainWindow(walk, form, QStringLiteral("cadenzo-") + style);
                                 form.close();
                             });
                         });
}

} // namespace
