/*
 * Makes a small picture, a text file and a Documents folder in a temporary directory, and
 * registers the type that offers them to QML.
 */
#include "SampleFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtQml/qqml.h>

namespace kiv::app {

SampleFiles::SampleFiles(QObject* parent) : QObject(parent), dir_(QDir::tempPath() + QStringLiteral("/kiv-samples-XXXXXX")) {
    // Without a directory nothing is written.
    if (!dir_.isValid()) return;
    // Wider than high, in four colours, so a square icon shows it stretched.
    QImage picture(96, 64, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 48, 32, QColor(0x2E, 0x86, 0xC1));
    painter.fillRect(48, 0, 48, 32, QColor(0xF5, 0xA6, 0x23));
    painter.fillRect(0, 32, 48, 32, QColor(0x27, 0xAE, 0x60));
    painter.fillRect(48, 32, 48, 32, QColor(0xC0, 0x39, 0x2B));
    // Painting has to end before the image is saved.
    painter.end();
    picture.save(thumbnail(), "PNG");
    QDir(dir_.path()).mkdir(QStringLiteral("Documents"));
    QFile notes(text());
    if (notes.open(QIODevice::WriteOnly)) notes.write("Things to clean up this week.\n");
}

void SampleFiles::registerType() {
    // A static local is initialized once, so repeated calls register the type a single time.
    static const bool registered = [] {
        qmlRegisterType<SampleFiles>("Kiv.App", 1, 0, "SampleFiles");
        return true;
    }();
    (void)registered;
}

}  // namespace kiv::app
