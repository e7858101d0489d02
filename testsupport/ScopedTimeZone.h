#pragma once
// The local time zone of the process (TZ) for the lifetime of the object,
// then the caller's again.

#include <QByteArray>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace testsupport {

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
    {
        if (qEnvironmentVariableIsSet("TZ"))
            m_previous = qgetenv("TZ");
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_previous)
            qputenv("TZ", *m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<QByteArray> m_previous;
};

} // namespace testsupport
