#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace orlentis::test {

// The byte form python writes for the same JSON: sorted keys, compact, "/" escaped.
inline QByteArray pythonForm(const QByteArray& json)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"), QStringLiteral("import json,sys; v=json.loads(sys.stdin.buffer.read()); "
                                                        "sys.stdout.buffer.write(json.dumps(v, sort_keys=True, separators=(',',':'), "
                                                        "ensure_ascii=False).replace('/','\\\\/').encode())")});
    process.write(json);
    process.closeWriteChannel();
    process.waitForFinished(60'000);
    return process.readAllStandardOutput();
}

} // namespace orlentis::test
