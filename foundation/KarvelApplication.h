#pragma once
// The application object of every program of the suite. An exception that
// escapes an event handler never crosses the Qt event loop: notify() catches
// it and shows its message to the user, and the program goes on.

#include <QApplication>
#include <QString>
#include <functional>

class KarvelApplication : public QApplication
{
    Q_OBJECT
public:
    KarvelApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the message of an exception that reached the event loop (a
    // message box; tests replace it).
    using ExceptionHandler = std::function<void(const QString &message)>;
    static void SetExceptionHandler(ExceptionHandler handler);
    static void ShowException(const QString &message);
};
