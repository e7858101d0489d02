#pragma once
// Test double for the file tools: a random-access device over a byte array
// that fails once a given number of bytes has passed, with a chosen Windows
// error number (112 for a full disk, 5 for access denied, ...), reported
// through DeviceErrorCode() like a real file stream does.
//
//   FailingStream out({}, 1000, 112);          // the write that passes byte 1000 fails
//   FailingStream in(data, 4096, 30, FailingStream::FailReads);
//
// Reads deliver the content from the current position; writes overwrite or
// extend it at the current position (like a file). Read and written bytes
// are counted separately, each against the same limit. The operation that
// would cross the limit transfers the bytes up to the limit and then fails
// (returns -1), or, with setShortWrites(true), a crossing write returns the
// short count and only the next write fails. Every later operation of a
// failing kind fails at once. A failed write leaves the position where it
// was (the bytes up to the limit are in data() nevertheless).

#include "filetools/FileUtils.h"

#include <QByteArray>
#include <cstring>

class FailingStream : public TSysErrorDevice
{
public:
    enum Failing { FailReads = 1, FailWrites = 2, FailBoth = 3 };

    // failAfter < 0: never fail.
    FailingStream(QByteArray content, qint64 failAfter, uint32_t errorCode, int failing = FailBoth)
        : m_data(std::move(content)), m_failAfter(failAfter), m_code(errorCode), m_failing(failing)
    {
        QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    // A crossing write returns the short count instead of failing.
    void setShortWrites(bool on) { m_shortWrites = on; }
    void setLimit(qint64 failAfter) { m_failAfter = failAfter; }

    const QByteArray &data() const { return m_data; }
    qint64 bytesRead() const { return m_read; }
    qint64 bytesWritten() const { return m_written; }
    int failures() const { return m_failures; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 pos) override
    {
        if (pos < 0)
            return false;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        SetLastError(0);
        const bool limited = (m_failing & FailReads) && m_failAfter >= 0;
        if (limited && m_read >= m_failAfter)
            return fail();
        const qint64 at = pos();
        qint64 n = qMax<qint64>(0, qMin<qint64>(maxSize, m_data.size() - at));
        bool crossing = false;
        if (limited && n > m_failAfter - m_read) {
            n = m_failAfter - m_read;
            crossing = true;
        }
        if (n > 0)
            std::memcpy(data, m_data.constData() + at, size_t(n));
        m_read += n;
        if (crossing && n == 0)
            return fail();
        // The bytes up to the limit are delivered; the next read fails.
        return n;
    }

    qint64 writeData(const char *data, qint64 len) override
    {
        SetLastError(0);
        const bool limited = (m_failing & FailWrites) && m_failAfter >= 0;
        if (limited && m_written >= m_failAfter)
            return fail();
        qint64 n = len;
        bool crossing = false;
        if (limited && n > m_failAfter - m_written) {
            n = m_failAfter - m_written;
            crossing = true;
        }
        const qint64 at = pos();
        if (at + n > m_data.size())
            m_data.resize(at + n);
        if (n > 0)
            std::memcpy(m_data.data() + at, data, size_t(n));
        m_written += n;
        if (crossing) {
            if (m_shortWrites && n > 0)
                return n;
            return fail();
        }
        return n;
    }

private:
    qint64 fail()
    {
        ++m_failures;
        SetLastError(m_code);
        setErrorString(QStringLiteral("Injected failure, system error %1").arg(m_code));
        return -1;
    }

    QByteArray m_data;
    qint64 m_failAfter;
    uint32_t m_code;
    int m_failing;
    bool m_shortWrites = false;
    qint64 m_read = 0;
    qint64 m_written = 0;
    int m_failures = 0;
};
