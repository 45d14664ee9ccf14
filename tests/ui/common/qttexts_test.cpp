#include "core/common/appstart.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTranslator>

using namespace opx;

namespace {

// The program's boxes show Qt's standard buttons; with the German texts loaded
// as at the program's start they read German.
TEST(QtTexts, StandardButtonsOfABoxReadGerman)
{
    QTranslator translator;
    ASSERT_FALSE(installQtTranslations(translator).isEmpty()) << "Qt's German texts not found";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nein");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Abbrechen");
}

}  // namespace
