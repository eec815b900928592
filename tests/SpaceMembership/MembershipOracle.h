#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace orlentis::test {

// Runs the python oracle with a command and standard input; its standard output, or an empty
// array when it failed (the test then fails on the comparison with the reason printed).
inline QByteArray runMembershipOracle(const QString& command, const QByteArray& input)
{
    QProcess process;
    // Debian's interpreter, which has python3-cryptography.
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(ORLENTIS_TEST_DATA_DIR "/membership_oracle.py"), command});
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
        qWarning("oracle failed: %s", process.readAllStandardError().constData());
        return "[]";
    }
    return process.readAllStandardOutput();
}

} // namespace orlentis::test
