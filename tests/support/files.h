// For tests: writing a fixture file into a test's own folder and reading a file back, each in one
// call, so that a test can wrap it in QVERIFY or QCOMPARE.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace support {

// Writes `bytes` over `path`, creating or emptying it first. True when the file opened and took
// every byte.
[[nodiscard]] inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The file's bytes, or empty when it cannot be read.
inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace support
