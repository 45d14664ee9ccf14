/*
 * Starts the UI tests as the core's main does, but with a QApplication, since tests that build
 * widgets need one.
 */
#include "privatefolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv)
{
    const opx::test::PrivateFolders folders;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
