// The dedicated server's window drawn by Qt (offscreen): its controls
// where the dialog's layout puts them, each holding its text.
#include <gtest/gtest.h>

#include <memory>

#include "net/dedicated/dedicateddialog.h"
#include "net/dedicated/qtdedicatedview.h"

// Qt last: it defines words the game's headers use as names.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The dialog's window: "Relaunch Automatically" is not cut (its box holds
// what its text needs) and the period field stands beside it, clear of
// the box and of the Launch button.
TEST(DedicatedWindow, TheRelaunchBoxHoldsItsTextBesideThePeriodField) {
    DedicatedServerDialog* none = nullptr;
    std::unique_ptr<DedicatedView> view = MakeQtDedicatedView(&none);
    if (!view) GTEST_SKIP() << "no Qt display";
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "12001") window = w;
    ASSERT_NE(window, nullptr);
    auto* box = window->findChild<QCheckBox*>("1090");
    auto* field = window->findChild<QLineEdit*>("1163");
    auto* launch = window->findChild<QPushButton*>("1088");
    ASSERT_TRUE(box && field && launch);
    EXPECT_GE(box->width(), box->sizeHint().width());
    EXPECT_GE(box->height(), box->sizeHint().height());
    EXPECT_GE(field->x(), box->geometry().right());
    EXPECT_LT(field->geometry().right(), launch->x());
    EXPECT_LE(box->geometry().bottom(), window->height());
}

}  // namespace
