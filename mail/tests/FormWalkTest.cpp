// The mail settings and test-mail dialogs, in icon style "none" and
// "plain": no button without a glyph or a caption.

#include "mail/MailDialogForm.h"
#include "mail/MailTestDialog.h"
#include "testsupport/TestEnvironment.h"
#include "ui/tests/FormWalk.h"

#include <gtest/gtest.h>

namespace {

TEST(FormWalk, EveryMailDialogShowsWhatItsButtonsDo)
{
    testsupport::TestEnvironment env;
    formwalk::WalkFolder(QStringLiteral("mail"), {QStringLiteral("dialogs")}, [](formwalk::TWalk &walk, const QString &) {
        formwalk::WalkDialogs(walk, [] {
            mailkeep::TMailDialog settings;
            settings.ShowModal();
            mail::TMailTestDialog test;
            test.ShowModal();
        });
    });
}

} // namespace
