/*
 * Checks that the design tokens keep their meaning when they reach Qt. Fonts are resolved and
 * measured, colours and layout numbers are read back from properties bound in QML, and symbol
 * names are drawn into images whose pixels are inspected. The QML tests load their trees through
 * test::loadQml, and the symbol tests keep a WarningCatcher alive around the drawing, since a
 * wrong name shows itself by a warning. The appearance is shared by the whole process, so the
 * colour test sets it before loading and returns it to light.
 */
#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QQuickItem>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystemQml/AppearanceState.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/SymbolImages.h"
#include "KivTidewell/WhatsNew.h"
#include "OnboardingFeature/OnboardingModel.h"
#include "QmlTestSupport.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// QFontInfo describes the font Qt really picked, not the one asked for, so a family that is
// missing shows up as a different name. The fonts must be registered before the first lookup for
// the same reason.
TEST(FontsQml, EveryTokenResolvesToItsFamilyWeightAndWholePixelSize) {
    ASSERT_TRUE(qml::registerFonts());
    std::vector<NamedFont> all(fontTokens.begin(), fontTokens.end());
    all.insert(all.end(), systemFonts.begin(), systemFonts.end());
    for (const auto& t : all) {
        SCOPED_TRACE(std::string(t.name));
        QFontInfo info(qml::toQFont(t.font));
        EXPECT_EQ(info.family(), text(t.font.family()));
        EXPECT_EQ(info.pixelSize(), t.font.pixelSize());
        // Light, regular and medium map to their Qt weights; anything else is expected to be
        // DemiBold.
        int expected = t.font.weight == FontWeight::light     ? QFont::Light
                       : t.font.weight == FontWeight::regular ? QFont::Normal
                       : t.font.weight == FontWeight::medium  ? QFont::Medium
                                                              : QFont::DemiBold;
        EXPECT_EQ(info.weight(), expected);
    }
    QFont hero = qml::toQFont(heroTitleStyle().font, heroTitleStyle().kerning);
    // The spacing type is checked too, because 2.0 as a percentage would mean something quite
    // different from 2 pixels between letters.
    EXPECT_EQ(hero.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_EQ(hero.letterSpacing(), 2.0);
}

// An item's baseline on its parent is its y plus its baselineOffset, and that sum must be 49 for
// both fonts. The offsets differ by more than 20, so the two items need clearly different y values
// to get there.
TEST(FontsQml, FirstBaselineSitsAtTheGivenDepthWhateverTheFont) {
    auto t = test::loadQml(R"(
Item {
    Text { objectName: "large"; text: "Hg"; font: Fonts.kivHeroTitle; FirstBaseline.at: 49 }
    Text { objectName: "small"; text: "Hg"; font: Fonts.kivPanelSize; FirstBaseline.at: 49 }
}
)");
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    auto* large = qobject_cast<QQuickItem*>(t.find("large"));
    auto* small = qobject_cast<QQuickItem*>(t.find("small"));
    EXPECT_DOUBLE_EQ(large->y() + large->baselineOffset(), 49);
    EXPECT_DOUBLE_EQ(small->y() + small->baselineOffset(), 49);
    EXPECT_GT(large->baselineOffset(), small->baselineOffset() + 20);
    // A new font moves the text so that its baseline stays put.
    small->setProperty("font", qml::toQFont(Font::kivScreenTitle));
    EXPECT_DOUBLE_EQ(small->y() + small->baselineOffset(), 49);
}

TEST(TokensQml, DynamicColoursFollowTheAppearanceInBoundTrees) {
    auto& appearance = qml::AppearanceState::shared();
    appearance.setAppearance(Appearance::light);
    auto t = test::loadQml(R"(
Item {
    property color background: Color.kivBackground
    property color card: Color.kivCard
    property color blue: Color.hex(0xFF007AFF)
    property size window: Layout.windowSize
    property real tile: Layout.tileGridLeading
    property real peak: Layout.sidebarHairlineStops.peak
    property real kerning: Fonts.heroTitleStyle.letterSpacing
    property color heroStart: LinearGradient.kivHero.colors[0]
    property var halves: Treemap.layout([1, 1], Qt.rect(0, 0, 100, 100))
    property var areasInScript: [Area.none, Area.cleanup, Area.menuBar, Surface.immersive]
    property color cleanupAccent: Area.theme([Area.cleanup][0]).accent
}
)");
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    QObject* r = t.root.get();
    EXPECT_EQ(r->property("background").value<QColor>(), QColor(0xF8, 0xF8, 0xFB));
    EXPECT_EQ(r->property("card").value<QColor>(), QColor(Qt::white));
    // Nothing is loaded again between the two readings. The same root object must give the dark
    // colours, which proves that its bindings follow the shared appearance.
    appearance.setAppearance(Appearance::dark);
    EXPECT_EQ(r->property("background").value<QColor>(), QColor(0x1A, 0x1A, 0x40));
    EXPECT_EQ(r->property("card").value<QColor>(), QColor(0x26, 0x26, 0x54));
    appearance.setAppearance(Appearance::light);

    // The number is read as alpha, red, green, blue: 0xFF007AFF is opaque, with red 0x00, green
    // 0x7A and blue 0xFF.
    EXPECT_EQ(r->property("blue").value<QColor>(), QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(r->property("window").toSizeF(), QSizeF(1200, 720));
    EXPECT_EQ(r->property("tile").toDouble(), 31);
    EXPECT_EQ(r->property("peak").toDouble(), 0.44);
    EXPECT_EQ(r->property("kerning").toDouble(), 2.0);
    EXPECT_EQ(r->property("heroStart").value<QColor>(), QColor(0x2A, 0x26, 0x69));
    auto halves = r->property("halves").toList();
    ASSERT_EQ(halves.size(), 2);
    // Two equal weights split the 100 by 100 square into two strips of 100 by 50, so the second
    // begins at y 50.
    EXPECT_EQ(halves[1].toRectF(), QRectF(0, 50, 100, 50));
    // Cases must reach scripts too, not only bindings the compiler folds.
    EXPECT_EQ(r->property("areasInScript").toList(), (QVariantList{-1, 2, 10, 1}));
    EXPECT_EQ(r->property("cleanupAccent").value<QColor>(), QColor(0x3C, 0xC8, 0xE6));
}

// One pixel with any alpha above 0 is enough. An image without rows or columns gives false.
bool visible(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

// The names the QML files hand to Symbol items, wherever they are in the source tree.
std::set<QString> namesInQmlFiles() {
    std::set<QString> names;
    // Captures a literal name inside the braces, so Symbol { name: "trash.fill" } gives
    // trash.fill. The search stops at the first closing brace, which keeps it from running on into
    // the next item; names built by an expression are not literals and do not match.
    QRegularExpression symbolItem(QStringLiteral(R"re(Symbol\s*\{[^}]*?\bname:\s*"([^"]+)")re"));
    QDirIterator it(QString::fromStdString(test::sourcePath("src")), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int read = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        ++read;
        auto matches = symbolItem.globalMatch(QString::fromUtf8(f.readAll()));
        while (matches.hasNext()) names.insert(matches.next().captured(1));
    }
    // Without the source tree the test would check only the built-in names.
    EXPECT_GT(read, 0) << "no QML file found under the source tree";
    return names;
}

TEST(SymbolsQml, EveryNameTheCodeCanProduceRendersToAVisibleImage) {
    std::set<QString> names = namesInQmlFiles();
    for (Area a : area::allCases) {
        names.insert(text(area::symbol(a)));
        // The emblem's name is looked up with a version number, so both values are asked and both
        // results join the set.
        for (int version : {13, 14}) names.insert(text(area::emblemSymbol(a, version)));
    }
    for (const auto& s : symbols::table()) names.insert(text(s.name));
    // Names that come from C++ tables rather than QML.
    for (const auto& [version, notes] : WhatsNew::notes())
        for (const auto& n : notes) names.insert(text(n.symbol));
    for (const auto& name : OnboardingModel::symbolNames()) names.insert(text(name));
    // The catcher starts after the names are gathered, so it watches only the drawing. The pixel
    // checks alone would not do: an unknown name draws a fallback that can be visible too, and it
    // is the empty warning list that shows the names are known.
    test::WarningCatcher catcher;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QImage image = qml::renderSymbolIcon(qml::symbolIcon(name), Qt::black, QSize(24, 24));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(24, 24));
        EXPECT_TRUE(visible(image));
    }
    EXPECT_TRUE(catcher.warnings().isEmpty()) << catcher.warnings().join('\n').toStdString();
}

// The fallback must behave like a real symbol in a layout: the same 19 by 19 box and an image that
// is ready.
TEST(SymbolsQml, AnUnknownNameDrawsTheFallbackInItsBoxAndWarns) {
    test::WarningCatcher catcher;
    auto t = test::loadQml(R"(
Item {
    Symbol { objectName: "known"; name: "trash.fill"; size: 19 }
    Symbol { objectName: "unknown"; name: "no.such.symbol"; size: 19 }
}
)");
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    for (const char* which : {"known", "unknown"}) {
        auto* item = qobject_cast<QQuickItem*>(t.find(which));
        EXPECT_EQ(item->size(), QSizeF(19, 19)) << which;
        EXPECT_EQ(item->property("status").toInt(), 1) << which << ": the image is ready";
    }
    // Exactly one warning for two items, so the known name adds none.
    ASSERT_EQ(catcher.warnings().size(), 1);
    EXPECT_TRUE(catcher.warnings()[0].contains("no.such.symbol"));
}

}  // namespace
}  // namespace kiv
