#include "ScreenshotTaker.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <atomic>
#include <cstdio>

#include "ItemTree.h"
#include "WindowShape.h"

namespace kiv::app {

namespace {
std::atomic<int> warnings{0};
QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) ++warnings;
    if (previous) previous(type, context, message);
}

// A few frames in, images and fonts have settled.
constexpr int framesBeforeGrab = 3;
}  // namespace

int warningCount() { return warnings.load(); }
void installMessageHandler() { previous = qInstallMessageHandler(handler); }

ScreenshotTaker::ScreenshotTaker(QQuickWindow* window, QString file, QString treeFile, QObject* parent)
    : QObject(parent), window_(window), file_(std::move(file)), treeFile_(std::move(treeFile)) {
    // frameSwapped comes from the render thread; grab on the main thread.
    connect(window_, &QQuickWindow::frameSwapped, this, &ScreenshotTaker::frameShown, Qt::QueuedConnection);
}

void ScreenshotTaker::frameShown() {
    if (done_) return;
    if (++frames_ < framesBeforeGrab) {
        window_->update();
        return;
    }
    done_ = true;
    if (window_->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        std::fprintf(stderr, "Kiv Tidewell: drawn by the software renderer, which drops the window's effects\n");
        QCoreApplication::exit(3);
        return;
    }
    // As the screen shows it: nothing outside the window's shape.
    QImage image = WindowShape::onScreen(window_->grabWindow(), window_);
    // Quality 80 is zlib's fastest level: the same pixels, written several times sooner than
    // the default level writes the window's gradients.
    if (image.isNull() || !image.save(file_, "PNG", 80)) {
        std::fprintf(stderr, "Kiv Tidewell: could not write the screenshot to %s\n", qPrintable(file_));
        QCoreApplication::exit(4);
        return;
    }
    if (!treeFile_.isEmpty()) {
        QFile tree(treeFile_);
        const std::string json = itemTree(window_).dump(2) + "\n";
        if (!tree.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            tree.write(json.data(), static_cast<qint64>(json.size())) != static_cast<qint64>(json.size())) {
            std::fprintf(stderr, "Kiv Tidewell: could not write the item tree to %s\n", qPrintable(treeFile_));
            QCoreApplication::exit(4);
            return;
        }
    }
    QCoreApplication::exit(warningCount() > 0 ? 1 : 0);
}

}  // namespace kiv::app
