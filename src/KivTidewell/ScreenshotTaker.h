// Saves the window as a PNG once the first frames are on screen, with the visible items as JSON
// beside it when asked, then quits: 0 when saved, 1 after any Qt warning, 3 on the software
// renderer (it drops every graphical effect without a word), 4 when a file could not be written.
#pragma once

#include <QObject>
#include <QString>

class QQuickWindow;

namespace kiv::app {

class ScreenshotTaker : public QObject {
    Q_OBJECT
public:
    ScreenshotTaker(QQuickWindow* window, QString file, QString treeFile = {}, QObject* parent = nullptr);

private:
    void frameShown();
    QQuickWindow* window_;
    QString file_;
    QString treeFile_;
    int frames_ = 0;
    bool done_ = false;
};

// The number of warnings Qt logged so far, counted by the app's message handler.
int warningCount();
void installMessageHandler();

}  // namespace kiv::app
