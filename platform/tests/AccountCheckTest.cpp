// The password check through PAM, against configuration folders of the
// test's own: the shipped service file, a wrong password, and a system
// whose fallback service refuses everything.

#include "platform/AccountCheck.h"
#include "platform/LogonType.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class AccountCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = env.path(QStringLiteral("pam.d"));
        ASSERT_TRUE(QDir().mkpath(dir));
        platform::setPamConfigDirForTests(dir);
    }
    void TearDown() override { platform::setPamConfigDirForTests(QString()); }

    void write(const QString &name, const QByteArray &text) const
    {
        env.writeFile(QStringLiteral("pam.d/") + name, text);
    }
    // The suite's own service file, as cmake --install puts it; PAM reads
    // an include by a relative name from /etc/pam.d, so the test's stacks
    // are named by their full paths.
    void shipServiceFile() const
    {
        QByteArray text = testsupport::readFile(QStringLiteral(KARVEL_SOURCE_DIR "/platform/pam/karvel"));
        ASSERT_TRUE(text.contains("\n@include common-auth\n") && text.contains("\n@include common-account\n"));
        text.replace("@include common-", "@include " + QFile::encodeName(dir) + "/common-");
        write(QStringLiteral("karvel"), text);
    }

    testsupport::TestEnvironment env;
    QString dir;
};

TEST_F(AccountCheckTest, TheShippedServiceUsesTheCommonAuthAndAccountStacks)
{
    shipServiceFile();
    write(QStringLiteral("common-auth"), "auth required pam_permit.so\n");
    write(QStringLiteral("common-account"), "account required pam_permit.so\n");
    EXPECT_TRUE(platform::pamServiceConfigured());
    EXPECT_EQ(platform::pamCheckPassword(platform::ownUserName(), QStringLiteral("right")), 0u);
    // A refusing auth stack: a wrong password.
    write(QStringLiteral("common-auth"), "auth required pam_deny.so\n");
    EXPECT_EQ(platform::pamCheckPassword(platform::ownUserName(), QStringLiteral("wrong")), 1326u);
    // The account stack is asked too.
    write(QStringLiteral("common-auth"), "auth required pam_permit.so\n");
    write(QStringLiteral("common-account"), "account required pam_deny.so\n");
    EXPECT_NE(platform::pamCheckPassword(platform::ownUserName(), QStringLiteral("right")), 0u);
}

TEST_F(AccountCheckTest, AMissingServiceIsNotAWrongPassword)
{
    // Where "other" refuses (as on many systems), every password would fail.
    write(QStringLiteral("other"), "auth required pam_deny.so\naccount required pam_deny.so\n");
    EXPECT_FALSE(platform::pamServiceConfigured());
    EXPECT_EQ(platform::pamCheckPassword(platform::ownUserName(), QStringLiteral("any")), 1311u);
    // Where "other" lets it through, the check works without the file.
    write(QStringLiteral("other"), "auth required pam_permit.so\naccount required pam_permit.so\n");
    EXPECT_EQ(platform::pamCheckPassword(platform::ownUserName(), QStringLiteral("any")), 0u);
    // Where "other" is a stack that checks passwords, as Debian's is, its
    // refusal is the password's.
    write(QStringLiteral("common-auth"), "auth required pam_deny.so\n");
    write(QStringLiteral("other"), "@include " + QFile::encodeName(dir) + "/common-auth\naccount required pam_permit.so\n");
    EXPECT_EQ(platform::pamCheckPassword(platform::ownUserName(), QStringLiteral("wrong")), 1326u);
    // With a file of its own a refusal is the password's.
    write(QStringLiteral("other"), "auth required pam_deny.so\naccount required pam_deny.so\n");
    write(QStringLiteral("karvel"), "auth required pam_deny.so\naccount required pam_permit.so\n");
    EXPECT_TRUE(platform::pamServiceConfigured());
    EXPECT_EQ(platform::pamCheckPassword(platform::ownUserName(), QStringLiteral("any")), 1326u);
}

} // namespace
