#pragma once
// The class library's exception family, as the suite raises and catches it.
// Every exception of the suite derives from Exception and carries a message
// (UTF-16 text, shown to the user as it stands).

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// Raised by number parsers and conversions.
class EConvertError : public Exception { using Exception::Exception; };
// Raised by formatting with a format that does not fit its arguments.
class EFormatError : public Exception { using Exception::Exception; };

// Stream errors of the class library; Code is the system error number behind
// them where one is known (0 otherwise).
class EStreamError : public Exception
{
public:
    explicit EStreamError(QString message, uint32_t code = 0) : Exception(std::move(message)), m_code(code) {}
    uint32_t code() const noexcept { return m_code; }

private:
    uint32_t m_code;
};
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };

// The text of any exception: the suite's own message, else what() in the
// local encoding (for the standard library's exceptions).
inline QString exceptionMessage(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace platform
