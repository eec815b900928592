// Applies two alternating configurations to one Space until it is killed; the test that starts it
// kills it with SIGKILL at arbitrary points and then inspects the database.
#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include <QCoreApplication>

#include <cstdio>

using namespace orlentis;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    auto db = DefaultsDatabase::open(QString::fromLocal8Bit(argv[1]));
    if (!db)
        return 3;
    const SpaceStore space{std::make_shared<OfflineDefaultsStore>(*db), SpaceID(QString::fromLocal8Bit(argv[2]))};
    SpaceConfigurationSnapshot snapshots[2];
    for (int which = 0; which < 2; ++which) {
        const char letter = which == 0 ? 'a' : 'b';
        for (int i = 0; i < 40; ++i)
            snapshots[which].entries.append({QStringLiteral("%1%2.v1").arg(QLatin1Char(letter)).arg(i), QByteArray(50'000, letter)});
    }
    for (long round = 0;; ++round) {
        if (!snapshots[round % 2].apply(space, QStringLiteral("Home"), QStringLiteral("round %1").arg(round)))
            return 4;
        std::printf("applied %ld\n", round);
        std::fflush(stdout);
    }
}
