/*
 * Checks the emblem and tile drawings at three levels: the painters called directly, the lookup
 * that turns a text id into an image, and the QML item that shows one. A look is computed from a
 * theme and a size, painted with room around it for the shadow, and placed by a frame in the
 * item's own points. Emblems returns such a placement with a source whose tail is the id that
 * emblemImage accepts. Images are shared by id across threads, so cache keys are compared as well
 * as pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <cmath>
#include <vector>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Looks.h"
#include "DesignSystemQml/EmblemImages.h"
#include "DesignSystemQml/QmlTestSupport.h"

namespace kiv {
namespace {

// Takes points and scales them to pixels by the image's ratio; a spot outside the image counts as
// fully transparent.
int alphaAt(const QImage& image, QPointF points) {
    const double r = image.devicePixelRatio();
    const QPoint p(static_cast<int>(points.x() * r), static_cast<int>(points.y() * r));
    return image.rect().contains(p) ? qAlpha(image.pixel(p)) : 0;
}

// Runs the event loop until `done` holds or five seconds have passed.
template <typename F>
bool eventually(F done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so that a condition met in the last round of events still counts. The
    // callable runs several times and must not change what it tests.
    return done();
}

// The most opaque pixel along the image's border.
int borderAlpha(const QImage& image) {
    int most = 0;
    for (int x = 0; x < image.width(); ++x)
        most = std::max({most, qAlpha(image.pixel(x, 0)), qAlpha(image.pixel(x, image.height() - 1))});
    for (int y = 0; y < image.height(); ++y)
        most = std::max({most, qAlpha(image.pixel(0, y)), qAlpha(image.pixel(image.width() - 1, y))});
    return most;
}

TEST(EmblemImages, DrawingsHoldTheItemAndTheWholeShadowAtEveryRatio) {
    struct Row {
        bool glass;
        Area area;
        double size, ratio;
    } rows[] = {
        {true, Area::cleanup, 330, 1}, {true, Area::protection, 202, 1}, {true, Area::speed, 150, 2},
        {false, Area::cleanup, 28, 1}, {false, Area::files, 54, 2},      {false, Area::applications, 102, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.glass ? "glass " : "tile ") << r.size << " @" << r.ratio);
        const AreaTheme theme = area::theme(r.area);
        const auto glassLook = looks::glassEmblem(theme, area::emblemCorners(r.area), r.size);
        const auto tileLook = looks::featureTile(theme, r.size);
        const QString symbol = QString::fromUtf8(area::emblemSymbol(r.area).data());
        const auto d = r.glass ? qml::paintGlassEmblem(glassLook, symbol, r.ratio) : qml::paintFeatureTile(tileLook, symbol, r.ratio);
        const double height = r.glass ? glassLook.viewHeight : r.size;
        const double room = r.glass ? qml::glassEmblemRoom(glassLook) : qml::featureTileRoom(tileLook);
        const auto& shadow = r.glass ? glassLook.shadow : tileLook.shadow;

        EXPECT_EQ(d.image.devicePixelRatio(), r.ratio);
        EXPECT_EQ(d.frame.topLeft(), QPointF(-room, -room));
        EXPECT_EQ(d.image.size(), QSize(static_cast<int>(std::ceil((r.size + 2 * room) * r.ratio)),
                                        static_cast<int>(std::ceil((height + 2 * room) * r.ratio))));
        // The frame follows the rounded-up pixels: 100.3 points at ratio 2 make 201 pixels and so
        // a frame of 100.5 points, which keeps the drawing from being rescaled.
        EXPECT_EQ(d.frame.size() * r.ratio, QSizeF(d.image.size()));
        // Nothing of the blur is cut at the edge of the image.
        EXPECT_LE(borderAlpha(d.image), 1);
        // The face is opaque at its centre; the shadow falls below the item, not above it.
        const QPointF origin(room, room);
        EXPECT_EQ(alphaAt(d.image, origin + QPointF(r.size / 2, r.size * 0.3)), 255);
        // Both samples lie half a gap outside the item, one under its lower edge and one over its
        // upper edge, so the downward offset must make the lower one more opaque.
        const double gap = shadow.offsetY + looks::shadowBlurRadius(shadow.radius) / 3;
        const int below = alphaAt(d.image, origin + QPointF(r.size / 2, height + gap * 0.5));
        const int above = alphaAt(d.image, origin + QPointF(r.size / 2, -gap * 0.5));
        EXPECT_GT(below, above + 10);
        // A shadow cannot be denser than its colour at full cover: opacities of 0.5 and 0.4 would
        // allow 51, plus 1 for rounding.
        EXPECT_LE(below, std::lround(255 * shadow.color.color.opacity * shadow.color.opacity) + 1);
    }
}

TEST(EmblemImages, AShadowIsTheGaussianOfItsRadiusOnTheCoarseGridAsOnTheFine) {
    // A straight opaque edge: across it the shadow's alpha is the Gaussian's cumulative share.
    for (double radius : {2.0, 10.0, 64.0}) {
        SCOPED_TRACE(radius);
        const int side = 400;
        QImage source(side, side, QImage::Format_ARGB32_Premultiplied);
        source.fill(Qt::transparent);
        // The temporary painter ends with this statement, so the drawing is finished before
        // dropShadow reads it.
        QPainter(&source).fillRect(QRect(100, 100, 200, 200), Qt::white);
        const QImage shadow = qml::dropShadow(source, QColor(0, 0, 0, 255), radius, QPointF(0, 6));
        // A radius of 10 gives a deviation of 3.3. Even at 64, where it is 19.5, the sampled row
        // lies 100 pixels from the top and bottom edges, about 5 deviations, so only the left edge
        // shapes the result.
        const double deviation = (radius + 1) / 3.3333;
        for (int dx = -static_cast<int>(radius); dx <= static_cast<int>(radius); dx += std::max(1, static_cast<int>(radius / 8))) {
            // Pixel 100 + dx spans [100 + dx, 101 + dx); its centre lies dx + 0.5 past the edge.
            const double expected = 0.5 * std::erfc(-(dx + 0.5) / (deviation * std::sqrt(2.0)));
            const double got = qAlpha(shadow.pixel(100 + dx, 200 + 6)) / 255.0;
            EXPECT_NEAR(got, expected, 0.03) << "at " << dx;
        }
        // Moved by the offset: the top edge lies 6 pixels lower.
        EXPECT_NEAR(qAlpha(shadow.pixel(200, 106)) / 255.0, 0.5 * std::erfc(-0.5 / (deviation * std::sqrt(2.0))), 0.03);
    }
}

TEST(EmblemImages, OneIdIsPaintedOnceForEveryThreadAndABadIdIsNoImage) {
    const QString id = QStringLiteral("glass/ff0f6e8c,ff0a1f45,ff23b5d3,ff3cc8e6/4/177/trash.fill/1");
    // Each task writes its own element through a reference, so the vector gets its full size first
    // and is read only after waitForDone.
    std::vector<qint64> keys(6);
    for (auto& key : keys)
        QThreadPool::globalInstance()->start([&key, id] { key = qml::emblemImage(id).cacheKey(); });
    QThreadPool::globalInstance()->waitForDone();
    // Copies of one QImage share a cache key while separate paintings do not, so equal keys show a
    // single image behind the six calls.
    for (qint64 key : keys) EXPECT_EQ(key, keys[0]);
    EXPECT_EQ(qml::emblemImage(id).cacheKey(), keys[0]);
    EXPECT_FALSE(qml::emblemImage(id).isNull());
    // In turn: three colours instead of four, a colour that is not hexadecimal, size 0, a size
    // that is not a number, a negative last field, an unknown kind and an empty id.
    for (const char* bad : {"glass/ff0f6e8c,ff0a1f45,ff23b5d3/4/177/trash.fill/1", "glass/ff0f6e8c,ff0a1f45,ff23b5d3,zz/4/177/trash.fill/1",
                            "glass/ff0f6e8c,ff0a1f45,ff23b5d3,ff3cc8e6/4/0/trash.fill/1", "tile/ff0f6e8c,ff0a1f45,ff23b5d3,ff3cc8e6/x/trash/1",
                            "tile/ff0f6e8c,ff0a1f45,ff23b5d3,ff3cc8e6/28/trash/-1", "square/28", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(qml::emblemImage(QString::fromLatin1(bad)).isNull());
    }
}

TEST(EmblemImages, ACutKeepsOnlyWhatLiesInItsRoundedRectangleAndEdgesPastTheDrawingMakeNoNewOne) {
    const qml::AreaThemeValue theme(area::theme(Area::speed));
    qml::Emblems emblems;
    auto idOf = [](const QVariantMap& m) { return m["source"].toString().mid(QStringLiteral("image://kivemblem/").size()); };
    const QVariantMap plain = emblems.glass(theme, 5, 202, "gauge.with.dots.needle.67percent", 1);
    // A tile's edge: its right side at 131 and its top at 41 in the emblem's points.
    const QVariantMap cut = emblems.glass(theme, 5, 202, "gauge.with.dots.needle.67percent", 1, QRectF(-200, 41, 331, 230), 16);
    // Both rectangles end at x = 131 and start at y = 41; they differ only on the left and at the
    // bottom, past the drawing, so they must share one id.
    const QVariantMap wider = emblems.glass(theme, 5, 202, "gauge.with.dots.needle.67percent", 1, QRectF(-260, 41, 391, 260), 16);
    EXPECT_EQ(cut["source"], wider["source"]);
    EXPECT_NE(cut["source"], plain["source"]);
    EXPECT_EQ(cut["x"], plain["x"]);
    EXPECT_EQ(cut["width"], plain["width"]);
    const QImage whole = qml::emblemImage(idOf(plain)), kept = qml::emblemImage(idOf(cut));
    ASSERT_EQ(kept.size(), whole.size());
    // The drawing starts at -room, so adding room turns emblem points into image pixels, which
    // holds because the ratio here is 1.
    const double room = -plain["x"].toDouble();
    auto at = [room](const QImage& image, double x, double y) { return image.pixel(QPoint(static_cast<int>(x + room), static_cast<int>(y + room))); };
    // The corner's circle has its centre at (115, 57) and radius 16. The point (129, 43) is about
    // 19.8 away and is cut although it lies inside the plain rectangle; (125, 60) lies below the
    // curve and stays.
    struct Row {
        double x, y;
        bool kept;
    } rows[] = {{60, 100, true}, {125, 60, true}, {20, 150, true}, {60, 30, false}, {140, 100, false}, {129, 43, false}, {-30, 200, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
        if (r.kept) {
            EXPECT_EQ(at(kept, r.x, r.y), at(whole, r.x, r.y));
        } else {
            // Something has to be drawn here in the whole image, or an empty pixel in the cut one
            // would prove nothing.
            EXPECT_GT(qAlpha(at(whole, r.x, r.y)), 0);
            EXPECT_EQ(qAlpha(at(kept, r.x, r.y)), 0);
        }
    }
}

TEST(EmblemImages, ANewSizeShowsTheLastDrawingScaledUntilItsOwnIsPaintedAndANewLookShowsAtOnce) {
    test::WarningCatcher catcher;
    auto t = test::loadQml(R"(
GlassEmblem { objectName: "emblem"; size: 151; symbol: "trash"; corners: 4; theme: Area.theme(Area.cleanup) }
)");
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    auto* emblem = qobject_cast<QQuickItem*>(t.root.get());
    auto* drawing = emblem->findChild<QQuickItem*>("drawing");
    ASSERT_TRUE(drawing);
    const QString first = drawing->property("source").toUrl().toString();
    EXPECT_TRUE(first.contains("/151/")) << first.toStdString();
    // 1 is Ready in the status numbering of Qt Quick's Image.
    EXPECT_EQ(drawing->property("status").toInt(), 1) << "the first drawing is there at once";
    const double firstWidth = drawing->width();

    emblem->setProperty("size", 302);
    // No events have been processed since the size changed, so the old source must still show,
    // stretched by 302 / 151 = 2.
    EXPECT_EQ(drawing->property("source").toUrl().toString(), first);
    EXPECT_NEAR(drawing->width(), 2 * firstWidth, 0.01);
    EXPECT_TRUE(eventually([&] { return drawing->property("source").toUrl().toString().contains("/302/"); }));
    EXPECT_EQ(drawing->property("status").toInt(), 1);
    EXPECT_NEAR(drawing->width(), qml::paintGlassEmblem(looks::glassEmblem(area::theme(Area::cleanup), 4, 302), "trash", 1).frame.width(), 0.01);

    // Another look is no stand-in for the wanted one.
    emblem->setProperty("corners", 6);
    // Read without waiting: the new look must be in place as soon as the property is set.
    EXPECT_TRUE(drawing->property("source").toUrl().toString().contains("/6/302/"));
    EXPECT_TRUE(catcher.warnings().isEmpty()) << catcher.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace kiv
