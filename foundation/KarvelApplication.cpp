/*
 * Runs each event delivery inside a try block and hands what escapes to ShowException, which calls
 * the one handler shared by the process or else opens a message box.
 */
#include "foundation/KarvelApplication.h"

#include "foundation/Translation.h"
#include "platform/Exceptions.h"

#include <QMessageBox>
#include <exception>

namespace {

KarvelApplication::ExceptionHandler &handler()
{
    static KarvelApplication::ExceptionHandler h;
    return h;
}

} // namespace

KarvelApplication::KarvelApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KarvelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const platform::Exception &e) {
        // Clauses are tried in order, so the specific type stays above std::exception.
        ShowException(e.message());
    } catch (const std::exception &e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(_("Unknown error"));
    }
    // Reports the event as not handled.
    return false;
}

void KarvelApplication::SetExceptionHandler(ExceptionHandler h)
{
    handler() = std::move(h);
}

void KarvelApplication::ShowException(const QString &message)
{
    // An empty function tests false, so setting one restores the message box.
    if (handler()) {
        handler()(message);
        return;
    }
    QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}
