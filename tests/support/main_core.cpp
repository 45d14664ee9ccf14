#include "privatefolders.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLocale>

// The core's tests run with a GUI application on the offscreen platform, so
// that fonts and painting work without a display.
int main(int argc, char** argv)
{
    const opx::test::PrivateFolders folders;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
