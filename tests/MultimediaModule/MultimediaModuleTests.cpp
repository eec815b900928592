#include "MultimediaModule/MultimediaModule.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace orlentis {

// The module opens from beside the executables as they are built, once for everyone who asks; a
// missing file, or a library that is not the module, gives no module rather than a crash.
TEST(MultimediaModule, OpensFromBesideTheExecutablesAndRefusesWhatIsNotIt)
{
    const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/../lib/orlentis/orlentis-multimedia.so";
    const MultimediaModule* module = MultimediaModule::open(beside);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->version, MultimediaModule::kVersion);
    EXPECT_TRUE(module->makeAudioOutput && module->defaultMicrophone && module->hasAudioOutput && module->watchAudioOutputs);
    EXPECT_EQ(MultimediaModule::shared(), module);

    EXPECT_FALSE(MultimediaModule::open(beside + ".missing"));
    EXPECT_FALSE(MultimediaModule::open("libz.so.1"));
}

} // namespace orlentis
