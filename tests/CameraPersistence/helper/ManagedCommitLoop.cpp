// Commits two alternating managed documents into one Space until it is killed; the crash test
// kills it with SIGKILL at arbitrary points and then recovers and inspects the database.
#include "CameraPersistence/ManagedConfigurationStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace orlentis;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    auto db = DefaultsDatabase::open(QString::fromLocal8Bit(argv[1]));
    if (!db)
        return 3;
    const ManagedConfigurationStore store(std::make_shared<OfflineDefaultsStore>(*db),
                                          SpaceID(QString::fromLocal8Bit(argv[2])));
    QByteArray documents[2];
    for (int which = 0; which < 2; ++which) {
        QFile file(QString::fromLocal8Bit(argv[3 + which]));
        if (!file.open(QIODevice::ReadOnly))
            return 4;
        documents[which] = file.readAll();
    }
    for (long round = 0;; ++round) {
        if (!store.commit(documents[round % 2], QStringLiteral("org"), QStringLiteral("url"),
                          nimbra::Date::fromSecondsSinceReferenceDate(double(round))))
            return 5;
        std::printf("committed %ld\n", round);
        std::fflush(stdout);
    }
}
