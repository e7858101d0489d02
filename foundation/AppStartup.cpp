#include "foundation/AppStartup.h"

#include "foundation/DisplayWatch.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LogonUser.h"

#include "foundation/ImageLoader.h"
#include "foundation/InitProg.h"
#include "foundation/KarvelApplication.h"
#include "foundation/ProgInfo.h"
#include "foundation/SvgIconCollection.h"
#include "foundation/Translation.h"
#include "platform/DisplayProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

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
    const platform::DisplayDecision decision = platform::ownDisplay();
    TDisplayEnvironment env;
    env.Display = qEnvironmentVariable("DISPLAY");
    env.WaylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    env.QpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    env.XAnswers = decision.xAnswers;
    env.WaylandAnswers = decision.waylandAnswers;
    env.WaylandPlugin = decision.waylandAnswers && QtPlatformPluginInstalled(QStringLiteral("wayland"));
    // Qt's own platforms, which every installation has, need no look.
    const QStringList named = env.QpaPlatform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : named) {
        const QString key = PlatformKey(entry);
        if (!key.isEmpty() && key != QLatin1String("xcb") && key != QLatin1String("offscreen")
            && key != QLatin1String("minimal") && !QtPlatformPluginInstalled(key))
            env.NotInstalled << key;
    }
    return env;
}

bool QtPlatformPluginInstalled(const QString &Key)
{
    // Where Qt's platform loader looks: QT_QPA_PLATFORM_PLUGIN_PATH itself,
    // and "platforms" below its plugin folder, each folder of
    // QT_PLUGIN_PATH and the program's folder.
    QStringList folders;
    const QString direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (HasValue(direct))
        folders << direct;
    QStringList bases{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    bases << qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    bases << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    for (const QString &base : bases)
        if (HasValue(base))
            folders << base + QStringLiteral("/platforms");
    static const QString platformInterface = QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface");
    for (const QString &folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable);
        for (const QFileInfo &file : files) {
            if (!QLibrary::isLibrary(file.fileName()))
                continue;
            // The plugin's own description, read from the file without
            // loading it.
            const QJsonObject meta = QPluginLoader(file.absoluteFilePath()).metaData();
            if (!meta.value(QStringLiteral("IID")).toString().startsWith(platformInterface))
                continue;
            const QJsonArray keys = meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const QJsonValue &k : keys)
                if (k.toString().compare(Key, Qt::CaseInsensitive) == 0)
                    return true;
        }
    }
    return false;
}

QString PlatformKey(const QString &Entry)
{
    return Entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
}

namespace {

bool IsUnseenPlatform(const QString &Key)
{
    return Key == QLatin1String("offscreen") || Key == QLatin1String("minimal");
}

} // namespace

QStringList CallerPlatforms(const TDisplayEnvironment &Env, QStringList *PassedOver)
{
    QStringList kept;
    const QStringList entries = Env.QpaPlatform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QString key = PlatformKey(entry);
        if (key.isEmpty())
            continue;
        // A platform Qt cannot load would stand in the place of the
        // displays that answer (Qt goes on to the next entry, never back to
        // its own choice); the rest of the installed ones abort the process
        // inside Qt when their device is missing.
        if (Env.NotInstalled.contains(key)
            || !(key == QLatin1String("xcb") || key.startsWith(QLatin1String("wayland")) || IsUnseenPlatform(key))) {
            if (PassedOver)
                *PassedOver << entry.trimmed();
            continue;
        }
        // A platform that waits on a display is kept only when that display
        // answered: Qt would hang at a silent one and abort at a dead one.
        if (key == QLatin1String("xcb")) {
            if (!(HasValue(Env.Display) && Env.XAnswers))
                continue;
        } else if (key.startsWith(QLatin1String("wayland"))) {
            if (!(HasValue(Env.WaylandDisplay) && Env.WaylandAnswers && Env.WaylandPlugin))
                continue;
        }
        kept << entry.trimmed();
    }
    return kept;
}

QString PassedOverMessage(const QString &Program, const QString &Entry, const TDisplayEnvironment &Env)
{
    if (Env.NotInstalled.contains(PlatformKey(Entry)))
        return TryFormat(_("%s: QT_QPA_PLATFORM names the platform \"%s\", which Qt does not have; the display is "
                           "chosen without it."),
                         {Program, Entry});
    return TryFormat(_("%s: QT_QPA_PLATFORM names the platform \"%s\", which these programs do not use (only xcb, "
                       "wayland, offscreen and minimal); the display is chosen without it."),
                     {Program, Entry});
}

QString PlatformList(const TDisplayEnvironment &Env, const QString &Unseen)
{
    QStringList list = CallerPlatforms(Env);
    if (!list.isEmpty()) {
        // The caller's choice, and still a platform that always starts when
        // its own do not.
        bool unseen = false;
        for (const QString &entry : std::as_const(list))
            unseen = unseen || IsUnseenPlatform(PlatformKey(entry));
        if (!unseen)
            list << Unseen;
        return list.join(QLatin1Char(';'));
    }
    // No variable, or nothing of it can start: as without it.
    if (HasValue(Env.WaylandDisplay) && Env.WaylandAnswers && Env.WaylandPlugin)
        list << QStringLiteral("wayland");
    if (HasValue(Env.Display) && Env.XAnswers)
        list << QStringLiteral("xcb");
    list << Unseen;
    return list.join(QLatin1Char(';'));
}

bool HasUsableDisplay(const TDisplayEnvironment &Env)
{
    return (HasValue(Env.WaylandDisplay) && Env.WaylandAnswers && Env.WaylandPlugin)
           || (HasValue(Env.Display) && Env.XAnswers);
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
    // Only a display whose platform Qt was given has been tried by Qt.
    bool xTried = false, waylandTried = false;
    const QStringList offered = PlatformList(Env).split(QLatin1Char(';'));
    for (const QString &entry : offered) {
        xTried = xTried || PlatformKey(entry) == QLatin1String("xcb");
        waylandTried = waylandTried || PlatformKey(entry).startsWith(QLatin1String("wayland"));
    }
    QStringList tried;
    if (xTried)
        tried << QStringLiteral("DISPLAY=") + Env.Display.trimmed();
    if (waylandTried)
        tried << QStringLiteral("WAYLAND_DISPLAY=") + Env.WaylandDisplay.trimmed();
    if (!tried.isEmpty())
        return TryFormat(_("%s: there is no display to show the window on (Qt could not open %s)."),
                         {Program, tried.join(QStringLiteral(", "))});
    if (HasValue(Env.WaylandDisplay) && Env.WaylandAnswers && !Env.WaylandPlugin)
        return TryFormat(_("%s: there is no display to show the window on (WAYLAND_DISPLAY=%s needs Qt's Wayland "
                           "platform plugin, which is not installed)."),
                         {Program, Env.WaylandDisplay.trimmed()});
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

namespace {

// True when the command line names Qt's platform itself.
bool PlatformOnCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-platform" || arg == "--platform")
            return true;
    }
    return false;
}

} // namespace

int RunProgram(int argc, char **argv, const TProgramStart &Start)
{
    // The one display decision of the process, within its time limits:
    // Qt's default platform would try a display that says nothing for ever,
    // try Wayland without its plugin, and abort the program when nothing
    // starts, before an unattended run could even begin. A platform the
    // environment names (desktops set QT_QPA_PLATFORM for the whole
    // session, and timers inherit it) goes through the same decision.
    const TDisplayEnvironment display = CurrentDisplayEnvironment();
    const bool chosenOnCommandLine = PlatformOnCommandLine(argc, argv);
    // Qt's platform goes on the command line, not into the environment:
    // the programs a run starts make their own decision.
    std::vector<char *> qtArgs(argv, argv + argc);
    static char platformOption[] = "-platform";
    QByteArray platforms;
    QStringList callerKept, passedOver;
    if (!chosenOnCommandLine) {
        // An unattended run measures no text that anybody sees or prints:
        // Qt's minimal platform spares it loading the fonts (fontconfig's
        // configuration and caches), a tenth of a short run.
        QString unseen = QStringLiteral("offscreen");
        callerKept = CallerPlatforms(display, &passedOver);
        if (callerKept.isEmpty() && !HasUsableDisplay(display) && Start.StartsUnattended
            && Start.StartsUnattended(ArgumentsOf(argc, argv)))
            unseen = QStringLiteral("minimal");
        platforms = PlatformList(display, unseen).toLatin1();
        qtArgs.insert(qtArgs.begin() + (argc > 0 ? 1 : 0), {platformOption, platforms.data()});
    }
    int qtArgc = int(qtArgs.size());
    qtArgs.push_back(nullptr);
    // Qt's connection has no time limit of its own: a display that stops
    // answering between the decision and the connection is caught by the
    // watch (foundation/DisplayWatch.h).
    if (!chosenOnCommandLine) {
        const QStringList tried = QString::fromLatin1(platforms).split(QLatin1Char(';'));
        bool x = false, wayland = false;
        for (const QString &entry : tried) {
            x = x || PlatformKey(entry) == QLatin1String("xcb");
            wayland = wayland || PlatformKey(entry).startsWith(QLatin1String("wayland"));
        }
        const QString program = QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).fileName();
        StartDisplayWatch(program, x, wayland);
    }
    KarvelApplication app(qtArgc, qtArgs.data());
    // Qt's connection is in (or Qt went on without one): the decision's own
    // may go without letting the X server reset itself under Qt.
    platform::releaseDecisionConnection();
    // Qt took the last platform of the list when none before it started.
    const QString used = QGuiApplication::platformName();
    bool callerChose = chosenOnCommandLine;
    for (const QString &entry : std::as_const(callerKept))
        callerChose = callerChose || PlatformKey(entry) == used;
    withoutDisplay = !callerChose && IsUnseenPlatform(used);
    const bool fallback = withoutDisplay;
    // argv no longer holds the options Qt took for itself.
    SetStartArguments(ArgumentsOf(qtArgc, qtArgs.data()));

    InitStartup(Start);
    InstallGettextTranslator(&app);
    QApplication::setApplicationName(ProgramName);
    WatchPlatformInUse(used, &app);
    for (const QString &entry : std::as_const(passedOver))
        std::fprintf(stderr, "%s\n", PassedOverMessage(ProgramName, entry, display).toLocal8Bit().constData());

    std::unique_ptr<QWidget> window(Start.CreateMainWindow
                                        ? Start.CreateMainWindow()
                                        : CreateEmptyMainWindow(Start.DefName, Start.DefVersion, Start.DefCopyright));
    const bool unattendedWindow = window && Start.RunsUnattended && Start.RunsUnattended();
    if (window && fallback && !unattendedWindow) {
        // Nobody could see the window: say so instead of waiting unseen.
        StopDisplayWatch();
        std::fprintf(stderr, "%s\n", NoDisplayMessage(ProgramName, display).toLocal8Bit().constData());
        return 1;
    }
    if (window) {
        // A window for a person may wait for its display as long as the
        // person does.
        if (!unattendedWindow)
            StopDisplayWatch();
        // A window that runs unattended without a display is never seen:
        // drawing it (and the threads Qt starts for drawing) would be all
        // the cost of showing it. It still gets its show event, which is
        // what starts its task.
        if (fallback)
            window->setUpdatesEnabled(false);
        window->show();
    }

    const int quitAfter = QuitAfterMs();
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, &QCoreApplication::quit);
    int status = app.exec();
    if (Start.FinalStatus)
        status = Start.FinalStatus(status);
    StopDisplayWatch();
    ArmCloseWatchdog(status, TryFormat(_("%s: the display stopped answering while the program closed; it ended without closing its windows."),
                                       {ProgramName}));
    return status;
}

void ArmCloseWatchdog(int Status, const QString &Message)
{
    // Closing Qt's display connection waits for its event reader, which an
    // X server that stopped answering during the run (a frozen desktop, a
    // stalled forwarded connection) never wakes. The work is done and its
    // status known by now, so a close that hangs ends the process with that
    // status instead of keeping a scheduler's run alive for ever.
    const QByteArray text = Message.toLocal8Bit();
    std::thread([Status, text] {
        std::this_thread::sleep_for(std::chrono::milliseconds(CloseWatchdogMs));
        std::fprintf(stderr, "%s\n", text.constData());
        std::fflush(stderr);
        std::_Exit(Status);
    }).detach();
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
