// The shell's windows for the object graph, in this process on a private X server: screen
// cleaning's black windows and how they end, the alert's buttons and the window activation.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "ShellFacilities.h"
#include "WindowTestSupport.h"

namespace kiv::app {
namespace {

// Drives the Qt windows behind screen cleaning, alerts and window activation with real key
// presses, clicks and screen grabs. Each test makes its own object, acts as the user would, and
// checks both the returned state and what is on the screen or in the dialog. Windows appear
// asynchronously, so a test waits for exposure before it grabs the screen or sends keys. The alert
// test has to plan its click ahead, as the call it tests blocks.
TEST(ScreenCleaning, BlackensEveryScreenWithoutAPointerAndEndsOnlyWhenEscapeIsHeld) {
    QtScreenCleaner cleaner;
    cleaner.start();
    ASSERT_EQ(cleaner.windows().size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    QWindow* window = cleaner.windows().front().get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(window->geometry(), window->screen()->geometry());
    // Window 0 stands for the whole screen, so the check covers what is really shown there and not
    // just the window's own drawing.
    const QImage shot = window->screen()->grabWindow(0).toImage();
    for (const QPoint p : {QPoint(5, 5), QPoint(shot.width() / 2, shot.height() / 2), QPoint(shot.width() - 5, shot.height() - 5)})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(Qt::black)) << p.x() << "," << p.y();

    cleaner.start();  // a second start while running changes nothing
    EXPECT_EQ(cleaner.windows().size(), static_cast<std::size_t>(QGuiApplication::screens().size()));

    // A tap of Escape, or any other key, is swallowed and the mode goes on.
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cleaner.isRunning());

    // A press without a release stands for holding the key. The macro keeps running events until
    // the mode ends or 20 seconds have passed.
    QTest::keyPress(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!cleaner.isRunning(), 20000);
}

TEST(ModalAlerts, ReturnsTheButtonPressedAndMarksTheDestructiveOne) {
    struct Row {
        platform::Alert alert;
        QString press;
        // The index into alert.buttons: Cancel is 1 in the first row.
        int expected;
    };
    const std::vector<Row> rows = {
        {{"Empty the Trash?", "1 item (5 KB) will be removed for good. You can't undo this.", {"Empty Trash", "Cancel"}, 0},
         "Cancel", 1},
        {{"Empty the Trash?", "2 items", {"Empty Trash", "Cancel"}, 0}, "Empty Trash", 0},
        {{"The Trash is empty.", "", {"OK"}, std::nullopt}, "OK", 0},
    };
    for (const auto& row : rows) {
        QString text, informative;
        // True from the start for an alert without a destructive button, as the loop below then
        // has nothing to look for.
        bool destructiveMarked = !row.alert.destructive;
        // run() blocks until a button is pressed, so the press is queued first and happens inside
        // the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            text = box->text();
            informative = box->informativeText();
            // run() cannot return before this callback does, so the box still exists after the
            // click and the buttons behind the pressed one are checked too.
            for (QAbstractButton* b : box->buttons()) {
                if (row.alert.destructive && b->text() == QString::fromStdString(row.alert.buttons[*row.alert.destructive]))
                    destructiveMarked = box->buttonRole(b) == QMessageBox::DestructiveRole;
                if (b->text() == row.press) b->click();
            }
        });
        EXPECT_EQ(QtModalAlerts().run(row.alert), row.expected) << row.press.toStdString();
        EXPECT_EQ(text.toStdString(), row.alert.message);
        EXPECT_EQ(informative.toStdString(), row.alert.text);
        EXPECT_TRUE(destructiveMarked);
    }
}

TEST(AppActivation, RaisesOnlyAnOpenWindowOfThatName) {
    QRasterWindow main, other;
    main.setObjectName("main");
    other.setObjectName("orb");
    QtAppActivation activation;
    EXPECT_FALSE(activation.bringUpWindow("main"));  // not shown yet: closed
    other.show();
    // An open window of another name does not count.
    EXPECT_FALSE(activation.bringUpWindow("main"));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_TRUE(activation.bringUpWindow("main"));
    // A hidden window counts as closed again, although the object still exists.
    main.hide();
    EXPECT_FALSE(activation.bringUpWindow("main"));
}

}  // namespace
}  // namespace kiv::app
