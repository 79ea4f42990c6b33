// File icons: the cache in front of the disk (a path it holds is never read again, the bound
// evicts), what a miss reads (thumbnails, bundle icons through the ICNS reader, the theme's
// folder, MIME and generic icons), and paths reaching the loader byte for byte from QML.
#include <sys/stat.h>

#include <QIcon>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <fstream>

#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/FileIcons.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using qml::IconCache;

// A loader that counts what it was asked for and answers a small square.
struct CountingLoader {
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
    IconCache::Loader loader() const {
        auto list = asked;
        return [list](const std::string& path) {
            list->push_back(path);
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        };
    }
};

QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage themeIcon(const char* name) {
    qml::chooseIconTheme();
    return QIcon::fromTheme(QString::fromLatin1(name)).pixmap(QSize(qml::fileIconSide, qml::fileIconSide)).toImage();
}

bool same(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

TEST(IconCache, APathItHoldsIsNeverReadAgainAndTheBoundEvicts) {
    CountingLoader counting;
    // Room for three of the loader's 16 × 16 images.
    IconCache cache(counting.loader(), 3 * 16 * 16 * 4);
    for (int round = 0; round < 3; ++round) {
        cache.image("/a");
        cache.image("/b");
    }
    EXPECT_EQ(*counting.asked, (std::vector<std::string>{"/a", "/b"})) << "each path read once";

    cache.image("/c");
    cache.image("/d");  // the least recently used, /a, makes room
    cache.image("/b");
    cache.image("/a");
    EXPECT_EQ(*counting.asked, (std::vector<std::string>{"/a", "/b", "/c", "/d", "/a"}));

    // An image larger than the whole bound is served and never kept.
    IconCache tiny(counting.loader(), 100);
    counting.asked->clear();
    EXPECT_EQ(tiny.image("/big").size(), QSize(16, 16));
    tiny.image("/big");
    EXPECT_EQ(counting.asked->size(), 2u);
}

TEST(IconCache, PathsFromQmlReachTheLoaderByteForByte) {
    const std::string names[] = {
        "/srv/Photos/#1 ?100%.kivthumb.png",
        "/srv/%41%2F literal escapes",
        "/srv/caf\xC3\xA9/\xFF\xFE not UTF-8",
        "/srv/plus+and&amp;=semi;colon",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        CountingLoader counting;
        IconCache cache(counting.loader());
        QQmlEngine engine;
        qml::prepareEngine(engine);
        engine.removeImageProvider(QStringLiteral("fileicon"));
        engine.addImageProvider(QStringLiteral("fileicon"), new qml::FileIconProvider(&cache));
        engine.rootContext()->setContextProperty(QStringLiteral("pathBytes"), QByteArray::fromStdString(name));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Kiv.DesignSystem\nFileIcon { path: pathBytes; size: 42 }",
                          QUrl(QStringLiteral("qrc:/icon.qml")));
        std::unique_ptr<QObject> icon(component.create());
        ASSERT_TRUE(icon) << component.errorString().toStdString();
        EXPECT_EQ(*counting.asked, std::vector<std::string>{name});
        EXPECT_EQ(icon->property("status").toInt(), 1) << "ready";
        EXPECT_EQ(icon->property("implicitWidth").toDouble(), 42) << "drawn at the size asked";
    }
}

TEST(IconCache, TheProviderStretchesToTheSizeAsked) {
    IconCache cache([](const std::string&) { return solid(30, 10, Qt::blue); });
    qml::FileIconProvider provider(&cache);
    const QString id = qml::fileIconSource("/x.kivthumb.png", 42).mid(QStringLiteral("image://fileicon/").size());
    QSize size;
    EXPECT_EQ(provider.requestImage(id, &size, QSize()).size(), QSize(42, 42));
    EXPECT_EQ(size, QSize(42, 42));
    EXPECT_EQ(provider.requestImage(id, &size, QSize(84, 84)).size(), QSize(84, 84)) << "the screen's pixels win";
    int side = 0;
    EXPECT_EQ(qml::fileIconPath(id, &side), "/x.kivthumb.png");
    EXPECT_EQ(side, 42);
}

class FileIconLoader : public testing::Test {
protected:
    test::TempDir dir;
    std::string at(const std::string& name) const { return dir / name; }
    void write(const std::string& name, const std::string& bytes) const { std::ofstream(at(name), std::ios::binary) << bytes; }
};

TEST_F(FileIconLoader, AThumbnailIsItsPictureElseTheWorkspaceIcon) {
    const QImage picture = solid(30, 10, QColor(0x20, 0x80, 0xC0));
    ASSERT_TRUE(picture.save(QString::fromStdString(at("Harbour.kivthumb.png")), "PNG"));
    EXPECT_TRUE(same(qml::loadFileIcon(at("Harbour.kivthumb.png")), picture)) << "as read, unscaled";

    const QImage generic = themeIcon("text-x-generic");
    ASSERT_FALSE(generic.isNull()) << "the icon theme is installed";
    EXPECT_TRUE(same(qml::loadFileIcon(at("Gone.kivthumb.png")), generic)) << "missing: the generic document";
    EXPECT_TRUE(same(qml::loadFileIcon(at("Gone.pdf")), generic));

    // A thumbnail that is no picture: the icon of what it is named.
    write("Broken.kivthumb.png", "not a picture at all");
    EXPECT_TRUE(same(qml::loadFileIcon(at("Broken.kivthumb.png")), themeIcon("image-x-generic")));
    // The same name on a pipe must not wait for a writer.
    ASSERT_EQ(::mkfifo(at("Pipe.kivthumb.png").c_str(), 0600), 0);
    EXPECT_FALSE(qml::loadFileIcon(at("Pipe.kivthumb.png")).isNull());
}

TEST_F(FileIconLoader, FoldersBundlesAndFilesGetTheirOwnIcons) {
    ::mkdir(at("Documents").c_str(), 0700);
    EXPECT_TRUE(same(qml::loadFileIcon(at("Documents")), themeIcon("folder")));
    write("Notes.txt", "plain words\n");
    // text/plain has no icon of its own in the theme: its generic one.
    EXPECT_TRUE(same(qml::loadFileIcon(at("Notes.txt")), themeIcon("text-x-generic")));

    // A bundle's icon file, named without its extension, read by the ICNS reader.
    const std::string app = at("Mover.app");
    ::mkdir(app.c_str(), 0700);
    ::mkdir((app + "/Contents").c_str(), 0700);
    ::mkdir((app + "/Contents/Resources").c_str(), 0700);
    platform::PropertyList::Dictionary info{{"CFBundleIconFile", "AppIcon"}};
    write("Mover.app/Contents/Info.plist", platform::PropertyList(info).toXML());
    QImageWriter writer(QString::fromStdString(app + "/Contents/Resources/AppIcon.icns"), "icns");
    ASSERT_TRUE(writer.write(solid(64, 64, QColor(0x30, 0xC0, 0x50)))) << writer.errorString().toStdString();
    const QImage icon = qml::loadFileIcon(app);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(0x30, 0xC0, 0x50));
    EXPECT_TRUE(same(qml::loadFileIcon(app + "/"), icon)) << "with a trailing slash too";

    // A bundle that names no icon is a folder.
    ::mkdir(at("Plain.app").c_str(), 0700);
    EXPECT_TRUE(same(qml::loadFileIcon(at("Plain.app")), themeIcon("folder")));
}

}  // namespace
}  // namespace kiv
