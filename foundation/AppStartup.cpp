#include "foundation/AppStartup.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LogonUser.h"

#include "foundation/ImageLoader.h"
#include "foundation/InitProg.h"
#include "foundation/KarvelApplication.h"
#include "foundation/ProgInfo.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "platform/DisplayProbe.h"

#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

bool HasValue(const QString &Value)
{
    return !Value.trimmed().isEmpty();
}

QStringList ArgumentsOf(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace

TDisplayEnvironment CurrentDisplayEnvironment()
{
    TDisplayEnvironment env;
    env.Display = qEnvironmentVariable("DISPLAY");
    env.WaylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    env.QpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (HasValue(env.QpaPlatform))
        return env;
    env.XAnswers = HasValue(env.Display) && platform::xDisplayAnswers(env.Display);
    env.WaylandAnswers = HasValue(env.WaylandDisplay)
                         && platform::waylandDisplayAnswers(env.WaylandDisplay, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    return env;
}

QString FallbackPlatform(const TDisplayEnvironment &Env)
{
    if (HasValue(Env.QpaPlatform))
        return QString();
    if ((HasValue(Env.Display) && Env.XAnswers) || (HasValue(Env.WaylandDisplay) && Env.WaylandAnswers))
        return QString();
    return QStringLiteral("offscreen");
}

QString NoDisplayMessage(const QString &Program, const TDisplayEnvironment &Env)
{
    QStringList named;
    if (HasValue(Env.Display))
        named << QStringLiteral("DISPLAY=") + Env.Display.trimmed();
    if (HasValue(Env.WaylandDisplay))
        named << QStringLiteral("WAYLAND_DISPLAY=") + Env.WaylandDisplay.trimmed();
    if (named.isEmpty())
        return TryFormat(
            _("%s: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)."),
            {Program});
    return TryFormat(_("%s: there is no display to show the window on (nothing answers at %s)."),
                     {Program, named.join(QStringLiteral(", "))});
}

void IgnoreUntranslatedClasses()
{
    TP_GlobalIgnoreClass(QStringLiteral("QFont"));
    TP_GlobalIgnoreClass(QString::fromLatin1(kSvgIconItemClassName));
    TP_GlobalIgnoreClassProperty(QString::fromLatin1(kSvgIconImageClassName),
                                 QString::fromLatin1(kSvgTextPropertyName));
}

void InitStartup(const TProgramStart &Start)
{
    IgnoreUntranslatedClasses();
    const QString defaultDir = QStringLiteral("Karvel6/");
    const QString settingsDir = Start.GetIniPath ? Start.GetIniPath(defaultDir) : defaultDir;
    InitProgram(settingsDir, QStringLiteral("Karvel.cfg"), Start.Domains);
    SetCurrentUserName();
    LoadIconPacks(QStringLiteral("images"), Start.IconGroups);
}

namespace {
bool withoutDisplay = false;
} // namespace

bool StartedWithoutDisplay()
{
    return withoutDisplay;
}

int RunProgram(int argc, char **argv, const TProgramStart &Start)
{
    // Without a display Qt's default platform would abort the program
    // before an unattended run could even start.
    const TDisplayEnvironment display = CurrentDisplayEnvironment();
    QString fallback = FallbackPlatform(display);
    withoutDisplay = !fallback.isEmpty();
    if (withoutDisplay) {
        // An unattended run measures no text that anybody sees or prints:
        // Qt's minimal platform spares it loading the fonts (fontconfig's
        // configuration and caches), a tenth of a short run.
        if (Start.StartsUnattended && Start.StartsUnattended(ArgumentsOf(argc, argv)))
            fallback = QStringLiteral("minimal");
        qputenv("QT_QPA_PLATFORM", fallback.toLatin1());
    }
    KarvelApplication app(argc, argv);
    // argv no longer holds the options Qt took for itself.
    SetStartArguments(ArgumentsOf(argc, argv));

    InitStartup(Start);
    InstallGettextTranslator(&app);
    QApplication::setApplicationName(ProgramName);

    std::unique_ptr<QWidget> window(Start.CreateMainWindow
                                        ? Start.CreateMainWindow()
                                        : CreateEmptyMainWindow(Start.DefName, Start.DefVersion, Start.DefCopyright));
    if (window && !fallback.isEmpty() && !(Start.RunsUnattended && Start.RunsUnattended())) {
        // Nobody could see the window: say so instead of waiting unseen.
        std::fprintf(stderr, "%s\n", NoDisplayMessage(ProgramName, display).toLocal8Bit().constData());
        return 1;
    }
    if (window) {
        // A window that runs unattended without a display is never seen:
        // drawing it (and the threads Qt starts for drawing) would be all
        // the cost of showing it. It still gets its show event, which is
        // what starts its task.
        if (!fallback.isEmpty())
            window->setUpdatesEnabled(false);
        window->show();
    }

    const int quitAfter = QuitAfterMs();
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, &QCoreApplication::quit);
    return app.exec();
}

QWidget *CreateEmptyMainWindow(const QString &DefName, const QString &DefVersion, const QString &DefCopyright)
{
    QString nameVersion, dateText;
    GetProgVersion(DefName, DefVersion, DefCopyright, 3, nameVersion, dateText);
    auto *window = new QMainWindow;
    window->setObjectName(QStringLiteral("MainForm"));
    window->setWindowTitle(nameVersion);
    auto *label = new QLabel(nameVersion, window);
    label->setObjectName(QStringLiteral("lbNameVersion"));
    label->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(label);
    window->resize(480, 240);
    return window;
}

int QuitAfterMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KARVEL_QUIT_AFTER_MS", &ok);
    return ok && ms >= 0 ? ms : -1;
}
