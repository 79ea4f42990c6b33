// Files for the components page to show icons of, made in a private temporary folder that goes
// with the object: a thumbnail, a folder, a text file, and a name that is not there.
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

namespace kiv::app {

class SampleFiles : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString thumbnail READ thumbnail CONSTANT)
    Q_PROPERTY(QString folder READ folder CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString missing READ missing CONSTANT)
public:
    explicit SampleFiles(QObject* parent = nullptr);
    QString thumbnail() const { return path(QStringLiteral("Harbour.kivthumb.png")); }
    QString folder() const { return path(QStringLiteral("Documents")); }
    QString text() const { return path(QStringLiteral("Notes.txt")); }
    QString missing() const { return path(QStringLiteral("Gone.pdf")); }

    // Registers the type as Kiv.App's SampleFiles.
    static void registerType();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

}  // namespace kiv::app
