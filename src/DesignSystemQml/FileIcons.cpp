/*
 * Turns a file's path into a picture and serves it to QML as an image URL. The path travels
 * percent-encoded in the URL, is decoded in requestImage, looked up in a byte-limited cache and
 * loaded on a miss, then scaled to the size wanted. Loading prefers a thumbnail file's own
 * picture, then an app bundle's icon, then the theme's icon for a folder or MIME type. Paths stay
 * byte strings throughout, since a Unix file name need not be valid UTF-8.
 */
#include "DesignSystemQml/FileIcons.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>
#include <optional>

#include "CleanerCore/PercentEncoding.h"
#include "PlatformKit/PropertyList.h"

namespace kiv::qml {

namespace {

constexpr std::string_view thumbnailSuffix = ".kivthumb.png";
constexpr const char* genericDocument = "text-x-generic";

// An image file read whole; nothing for anything but a regular file (a pipe would never end).
QImage readImageFile(const std::string& path) {
    // Without O_NONBLOCK, opening a pipe would wait for a writer before fstat could reject it. The
    // check is made on the descriptor, so it concerns the very file that is then read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // The file was opened by descriptor and has no name, so the format is found from its contents,
    // not its extension.
    QImageReader reader(&file);
    return reader.read();
}

// Tries the name, the fallback, then the generic document, and ends with a transparent square, so
// the result is never null.
QImage themeIcon(const QString& name, const QString& fallback = {}) {
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() && !fallback.isEmpty()) icon = QIcon::fromTheme(fallback);
    if (icon.isNull()) icon = QIcon::fromTheme(QLatin1String(genericDocument));
    QImage image = icon.isNull() ? QImage() : icon.pixmap(QSize(fileIconSide, fileIconSide)).toImage();
    if (image.isNull()) {
        // No theme at all: an empty square is still an image.
        image = QImage(fileIconSide, fileIconSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}

// An app bundle's icon: a folder named *.app whose Info.plist names its icon file.
std::optional<QImage> bundleIcon(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // With trailing slashes gone, "Mail.app/" passes too. Each nullopt from here on makes the
    // caller show the plain folder icon.
    if (!path.ends_with(".app")) return std::nullopt;
    auto info = platform::readPropertyList(path + "/Contents/Info.plist");
    const std::string* name = info ? info->text("CFBundleIconFile") : nullptr;
    if (!name || name->empty()) return std::nullopt;
    std::string file = *name;
    // The file may be named without its extension.
    if (file.find('.') == std::string::npos) file += ".icns";
    QImage image = readImageFile(path + "/Contents/Resources/" + file);
    if (image.isNull()) return std::nullopt;
    return image;
}

// A regular file is judged by name and contents together; anything else, or a file that can't be
// opened, by its name's extension alone. For "/a/b/photo.png" the last slash is at 4, so the name
// is "photo.png".
QMimeType mimeTypeOf(const std::string& path, const struct stat& st) {
    QMimeDatabase db;
    const auto slash = path.rfind('/');
    // The name only matches globs; the contents are read through the path's own bytes.
    const QString name = QFile::decodeName(QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
    if (S_ISREG(st.st_mode)) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        QFile file;
        if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return db.mimeTypeForFileNameAndData(name, &file);
        if (fd >= 0) ::close(fd);
    }
    return db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

QImage workspaceIcon(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links: a link to a folder shows as a folder, while a dangling one
    // fails here and gets the generic document.
    if (::stat(path.c_str(), &st) != 0) return themeIcon(QLatin1String(genericDocument));
    if (S_ISDIR(st.st_mode)) {
        if (auto icon = bundleIcon(path)) return *icon;
        return themeIcon(QStringLiteral("folder"));
    }
    const QMimeType type = mimeTypeOf(path, st);
    return themeIcon(type.iconName(), type.genericIconName());
}

}  // namespace

// A QByteArray keeps its bytes exactly; a string can only yield UTF-8, so a name in another
// encoding has to arrive as bytes.
std::string pathBytes(const QVariant& path) {
    if (path.typeId() == QMetaType::QByteArray) return path.toByteArray().toStdString();
    return path.toString().toUtf8().toStdString();
}

QImage loadFileIcon(const std::string& path) {
    if (path.ends_with(thumbnailSuffix)) {
        QImage thumbnail = readImageFile(path);
        // A thumbnail that can't be read falls through to the ordinary icon for its type.
        if (!thumbnail.isNull()) return thumbnail;
    }
    return workspaceIcon(path);
}

void chooseIconTheme() {
    // hicolor is every theme's fallback, not a theme of the desktop's choosing.
    const QString name = QIcon::themeName();
    if (name.isEmpty() || name == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Platforms without a desktop theme (offscreen, minimal) search only the resources: then the
    // folders the freedesktop icon theme rules name.
    const QStringList paths = QIcon::themeSearchPaths();
    const bool onDisk = std::any_of(paths.begin(), paths.end(), [](const QString& p) { return !p.startsWith(QLatin1Char(':')); });
    if (!onDisk) {
        QStringList folders{QDir::homePath() + QStringLiteral("/.icons")};
        QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
        if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        folders << dataHome + QStringLiteral("/icons");
        for (const QString& d : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders << d + QStringLiteral("/icons");
        folders << QStringLiteral("/usr/share/pixmaps");
        // The resource paths stay in front. Once folders on disk are listed, a later call finds
        // them and adds nothing again.
        QIcon::setThemeSearchPaths(paths + folders);
    }
}

IconCache::IconCache(Loader loader, qint64 maximumBytes) : loader_(std::move(loader)) { cache_.setMaxCost(maximumBytes); }

IconCache& IconCache::shared() {
    static IconCache cache;
    return cache;
}

QImage IconCache::image(const std::string& path) {
    const QByteArray key = QByteArray::fromStdString(path);
    // The key is the path alone, so a file changed on disk keeps its old picture until the entry
    // is evicted.
    if (QImage* hit = cache_.object(key)) return *hit;
    QImage loaded = loader_(path);
    // QCache drops at once an entry dearer than its whole limit, so an image that large is
    // returned uncached and loaded again next time.
    if (loaded.sizeInBytes() <= cache_.maxCost()) cache_.insert(key, new QImage(loaded), loaded.sizeInBytes());
    return loaded;
}

FileIconProvider::FileIconProvider(IconCache* cache)
    : QQuickImageProvider(QQuickImageProvider::Image), cache_(cache ? cache : &IconCache::shared()) {
    chooseIconTheme();
}

QImage FileIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    int side = 0;
    const std::string path = fileIconPath(id, &side);
    QImage image = cache_->image(path);
    QSize target = requestedSize;
    // A requested size counts only if both sides are positive. Otherwise "?size=32" gives 32 by
    // 32, and with no size the image keeps its own.
    if (target.width() <= 0 || target.height() <= 0) target = side > 0 ? QSize(side, side) : image.size();
    // Stretched to the square: the picture's own proportions are not kept.
    if (!image.isNull() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

QString fileIconSource(const std::string& path, int size) {
    return QStringLiteral("image://fileicon/") + QString::fromLatin1(percentEncoded(path, "/-._~")) +
           QStringLiteral("?size=") + QString::number(size);
}

std::string fileIconPath(const QString& id, int* size) {
    // Qt hands the id with some escapes already undone (never "%25", "%3F" or "%23"), so the
    // path is everything before the first "?", decoded once more.
    const qsizetype query = id.indexOf(QLatin1Char('?'));
    const QString encoded = query < 0 ? id : id.left(query);
    if (size) {
        *size = 0;
        // For "/a%3Fb.png?size=32" the query starts at 10; skipping the six characters of "?size="
        // leaves "32", and the path decodes to "/a?b.png". Text that is no number gives 0, the
        // same as no size.
        if (query >= 0 && id.mid(query + 1).startsWith(QLatin1String("size="))) *size = id.mid(query + 6).toInt();
    }
    return QByteArray::fromPercentEncoding(encoded.toUtf8()).toStdString();
}

QString FileIcons::source(const QVariant& path, int size) const { return fileIconSource(pathBytes(path), size); }

}  // namespace kiv::qml
