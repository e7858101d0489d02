// Every form of the scheduled-task dialogs, in icon style "none" and
// "plain": no button without a glyph or a caption.

#include "platform/LogonType.h"
#include "schedule/AdvancedScheduleDlg.h"
#include "schedule/DesktopIconDlg.h"
#include "schedule/ErrorActionDlg.h"
#include "schedule/SelSchedTaskDlg.h"
#include "schedule/ShortcutDlg.h"
#include "schedule/TaskSchedDlg.h"
#include "testsupport/TestEnvironment.h"
#include "ui/tests/FormWalk.h"

#include <gtest/gtest.h>

namespace {

TEST(FormWalk, EveryScheduleDialogShowsWhatItsButtonsDo)
{
    testsupport::TestEnvironment env;
    env.setEnv(platform::LogonTypeVariable, QStringLiteral("interactive"));
    formwalk::WalkFolder(QStringLiteral("schedule"), {QStringLiteral("dialogs")}, [](formwalk::TWalk &walk, const QString &) {
        formwalk::WalkDialogs(walk, [] {
            formwalk::ShowOwn<TAdvancedScheduleDialog>();
            formwalk::ShowOwn<TDesktopIconDialog>();
            formwalk::ShowOwn<TErrorActionDialog>();
            formwalk::ShowOwn<TSelectSchedTaskDialog>();
            formwalk::ShowOwn<TShortcutDialog>();
            formwalk::ShowOwn<TTaskScheduleDialog>();
        });
    });
}

} // namespace
