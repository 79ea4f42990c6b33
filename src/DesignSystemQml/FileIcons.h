// File icons for QML. `FileIcons.source(path, size)` names `image://fileicon/<path>?size=N`, the
// path's bytes percent-encoded so that names holding "#", "?", "%" or bytes that are not UTF-8
// reach the cache unchanged. The provider serves the shared IconCache: a path it holds never
// touches the disk again; a miss reads the path's thumbnail or asks the desktop's icon theme.
// Main thread only, as icons are drawn as pixmaps.
#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string>

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

// The bytes of a path QML holds as text (UTF-8) or as bytes (an ArrayBuffer).
std::string pathBytes(const QVariant& path);

// What a miss reads: the picture of a ".kivthumb.png" path when it reads as one; else the icon
// the desktop shows for the path (an app bundle's own, a folder's, its MIME type's, the generic
// document's for a missing path), drawn `fileIconSide` pixels square. Never a null image.
inline constexpr int fileIconSide = 128;
QImage loadFileIcon(const std::string& path);

// The icon theme: the platform's, or Adwaita when it names none.
void chooseIconTheme();

class IconCache {
public:
    using Loader = std::function<QImage(const std::string& path)>;
    // The desktop frees nothing under memory pressure here, so the cache is bounded by the
    // pixels it holds.
    static constexpr qint64 defaultBytes = 64LL * 1024 * 1024;

    explicit IconCache(Loader loader = loadFileIcon, qint64 maximumBytes = defaultBytes);
    static IconCache& shared();

    // The image for a path: the cached one, else what the loader reads, remembered. An image
    // larger than the whole bound is served but not kept.
    QImage image(const std::string& path);

private:
    Loader loader_;
    QCache<QByteArray, QImage> cache_;
};

// `image://fileicon/...` for an engine; the cache is the shared one unless told.
class FileIconProvider : public QQuickImageProvider {
public:
    explicit FileIconProvider(IconCache* cache = nullptr);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    IconCache* cache_;
};

QString fileIconSource(const std::string& path, int size);
// The path an id of the provider names, and its size (0 without one).
std::string fileIconPath(const QString& id, int* size = nullptr);

class FileIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit FileIcons(QObject* parent = nullptr) : QObject(parent) {}
    static FileIcons* create(QQmlEngine*, QJSEngine*) { return new FileIcons; }
    // path: text or bytes; size: the edge in points.
    Q_INVOKABLE QString source(const QVariant& path, int size) const;
};

}  // namespace kiv::qml
