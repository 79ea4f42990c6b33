// The small components and the glass inputs in the app's own window: the components page on a
// private X server, clicked and typed at through QTest, its animation clock moved by hand, its
// pixels grabbed.
#include <QQmlProperty>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Looks.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/Environment.h"
#include "DesignSystemQml/LooksAdapter.h"
#include "SampleFiles.h"
#include "ScreenshotTaker.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::attached;
using test::blend;
using test::child;

// Options that open the app on the components page. A test that says nothing gets the immersive
// surface in light appearance, and the colours expected below rely on that.
app::AppOptions components(Surface surface = Surface::immersive, std::string appearance = "light") {
    app::AppOptions o;
    o.page = "components";
    o.surface = surface;
    o.appearance = appearance;
    return o;
}

// Reads a property of the Accessible object attached to the item, found by its Qt class name. The
// answer is text whatever the property's type, so booleans are compared with "true" and "false".
QString accessible(const QQuickItem* item, const char* property) {
    return attached(item, "QQuickAccessibleAttached", property);
}

QColor colourOf(const QObject* o, const char* property) { return o->property(property).value<QColor>(); }

// Animated colours pass through 8 bits per channel; the looks' own carry finer alphas.
bool sameColour(const QColor& a, const QColor& b) {
    // Red, green and blue must match exactly, since rgb() leaves the alpha out. One step of an
    // 8-bit alpha is 1/255, about 0.0039, so rounding stays within the 0.005 allowed: 0.82 becomes
    // 209/255, or about 0.8196.
    return a.rgb() == b.rgb() && std::abs(a.alphaF() - b.alphaF()) < 0.005;
}

// The pixel of an item's point in a grab where the item is drawn at opacity 0.
QColor behind(AppWindowFixture& w, QQuickItem* item, QPointF local) {
    // The opacity is remembered and put back, so the item is unchanged after the call. Hiding the
    // item with visible would do more than stop its drawing: it would lose the active focus, and a
    // Row or Column would close the gap.
    const double opacity = item->opacity();
    item->setOpacity(0);
    QColor c = AppWindowFixture::pixel(w.grab(), item, local);
    item->setOpacity(opacity);
    return c;
}

// Items get active focus only in an active window, so a test that types or checks focus calls this
// first. Activation is a request to the window system and has to be waited for.
void focusWindow(AppWindowFixture& w) {
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
}

// One row for each of the three states, with the symbol drawn, its tint and what assistive tools
// are told. Checked and mixed are separate flags: a partly ticked box is mixed and not checked.
TEST(ComponentsWindow, TickBoxesShowTheirStateInTheRowTintSayItAndTakeClicksInTheWholeSquare) {
    AppWindowFixture w(components());
    ASSERT_TRUE(w.ok());
    const QColor accent = qml::toQColor(area::theme(Area::cleanup).accent);
    const QColor secondary = qml::toQColor(SystemColor::secondaryLabel.light);
    struct Row {
        const char* name;
        const char* symbol;
        QColor tint;
        const char* spoken;
        const char* checked;
        const char* mixed;
    } rows[] = {
        {"TriStateCheckbox.on", "checkmark.square.fill", accent, "ticked", "true", "false"},
        {"TriStateCheckbox.off", "square", secondary, "not ticked", "false", "false"},
        {"TriStateCheckbox.mixed", "minus.square.fill", accent, "partly ticked", "false", "true"},
    };
    // One grab, taken before any click, serves all the pixel checks on the untouched page.
    const QImage grab = w.grab();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QQuickItem* box = w.item(r.name);
        ASSERT_TRUE(box);
        QQuickItem* symbol = child(box, "symbol");
        ASSERT_TRUE(symbol);
        EXPECT_EQ(box->width(), 20);
        EXPECT_EQ(box->height(), 20);
        EXPECT_EQ(symbol->width(), 15);
        EXPECT_EQ(symbol->property("name").toString(), r.symbol);
        EXPECT_EQ(colourOf(symbol, "color"), r.tint);
        EXPECT_EQ(accessible(box, "description"), r.spoken);
        EXPECT_EQ(accessible(box, "checked"), r.checked);
        EXPECT_EQ(accessible(box, "checkStateMixed"), r.mixed);
        // "TriStateCheckbox." is 17 characters long, so skipping them leaves the state:
        // "TriStateCheckbox.on" gives the expected name "Caches, on".
        EXPECT_EQ(accessible(box, "name").toStdString(), std::string("Caches, ") + (r.name + 17));
    }
    // The filled squares are solid tint at their left edge; the empty one is hollow in the middle.
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, w.item("TriStateCheckbox.on"), {4.5, 10}), accent, 8);
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, w.item("TriStateCheckbox.mixed"), {4.5, 10}), accent, 8);
    QQuickItem* off = w.item("TriStateCheckbox.off");
    // The expected colour is measured rather than written down. With the box hidden, the same
    // point shows the backdrop, and a hollow square must look the same there.
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, off, {10, 10}), behind(w, off, {10, 10}), 2);

    // The corner of the square is outside the drawn symbol and still the button.
    w.click(w.item("TriStateCheckbox.off"), {1, 1});
    // The points (1, 1) and (19, 19) are opposite corners of the 20 by 20 box. Both boxes report
    // to the same counter, so two clicks make 2.
    w.click(w.item("TriStateCheckbox.on"), {19, 19});
    EXPECT_EQ(w.page()->property("checkboxClicks").toInt(), 2);

    // On a selected row of a focused list the symbol is white; on the standard surface the tint is blue.
    QQuickItem* made = w.make(R"(
Column {
    Item {
        width: 20; height: 20
        Environment.prominentRow: true
        TriStateCheckbox { objectName: "inRow"; checkState: TriStateCheckboxState.on }
    }
    Item {
        width: 20; height: 20
        Environment.surface: Surface.standard
        TriStateCheckbox { objectName: "standardOn"; checkState: TriStateCheckboxState.mixed }
        TriStateCheckbox { objectName: "standardOff"; x: 30; checkState: TriStateCheckboxState.off }
    }
}
)");
    ASSERT_TRUE(made);
    EXPECT_EQ(colourOf(child(child(made, "inRow"), "symbol"), "color"), QColor(Qt::white)) << "white, not the accent";
    EXPECT_EQ(colourOf(child(child(made, "standardOn"), "symbol"), "color"), qml::toQColor(Color::kivBlue));
    // The empty square keeps the secondary colour on either surface; only the filled symbols
    // change from the area's accent to blue.
    EXPECT_EQ(colourOf(child(child(made, "standardOff"), "symbol"), "color"), secondary);
}

TEST(ComponentsWindow, FileIconsAreTheirFilesPicturesStretchedToTheSquare) {
    AppWindowFixture w(components());
    ASSERT_TRUE(w.ok());
    // The missing file is in the list on purpose: it must end up with a ready picture of the full
    // size, like the files that exist.
    for (const char* name : {"FileIcon.thumb", "FileIcon.folder", "FileIcon.text", "FileIcon.missing"}) {
        SCOPED_TRACE(name);
        QQuickItem* icon = w.item(name);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width(), 42);
        EXPECT_EQ(icon->height(), 42);
        EXPECT_EQ(icon->property("status").toInt(), 1) << "ready";
        // Assistive tools pass over the picture, so the icon adds nothing to what is spoken.
        EXPECT_EQ(accessible(icon, "ignored"), "true");
    }
    // The 96 × 64 picture's four colours fill the square's quarters.
    const QImage grab = w.grab();
    // Stretching 96 by 64 to 42 by 42 turns each quarter of 48 by 32 into one of 21 by 21. The
    // sample points at 10 and 32 lie close to the middles of the quarters, away from the edges
    // where smoothing mixes the colours.
    QQuickItem* thumb = w.item("FileIcon.thumb");
    struct Quarter {
        QPointF at;
        QColor colour;
    } quarters[] = {{{10, 10}, QColor(0x2E, 0x86, 0xC1)},
                    {{32, 10}, QColor(0xF5, 0xA6, 0x23)},
                    {{10, 32}, QColor(0x27, 0xAE, 0x60)},
                    {{32, 32}, QColor(0xC0, 0x39, 0x2B)}};
    for (const auto& q : quarters) EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, thumb, q.at), q.colour, 3);
    // The theme's blue folder; the documents are white pages, the missing one the generic page.
    EXPECT_GT(AppWindowFixture::pixel(grab, w.item("FileIcon.folder"), {21, 26}).hsvSaturation(), 50);
    for (const char* page : {"FileIcon.text", "FileIcon.missing"})
        EXPECT_GT(AppWindowFixture::pixel(grab, w.item(page), {12, 34}).lightness(), 200) << page;
}

// The fill's width is the share of the 220 wide bar, held between 4 and 220: 0.426 gives 93.72,
// zero and a negative share keep the nub of 4, and 1.5 stops at 220. The spoken percent is rounded
// but not held back, so 0.426 is said as 43 and the outer values as 150 and -20.
TEST(ComponentsWindow, UsageBarsFillTheirShareWithANubAndSayThePercent) {
    AppWindowFixture w(components());
    ASSERT_TRUE(w.ok());
    struct Row {
        const char* name;
        double fill;
        const char* spoken;
    } rows[] = {
        {"UsageBar.zero", 4, "0 percent"},
        {"UsageBar.part", 0.426 * 220, "43 percent"},
        {"UsageBar.over", 220, "150 percent"},
        {"UsageBar.negative", 4, "-20 percent"},
    };
    const QColor accent = qml::toQColor(area::theme(Area::cleanup).accent);
    const QImage grab = w.grab();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QQuickItem* bar = w.item(r.name);
        ASSERT_TRUE(bar);
        QQuickItem* fill = child(bar, "fill");
        ASSERT_TRUE(fill);
        EXPECT_EQ(bar->height(), 6);
        EXPECT_NEAR(fill->width(), r.fill, 1e-9);
        EXPECT_EQ(accessible(bar, "description"), r.spoken);
        // The point (2, 3) is the middle of a nub 4 wide in a bar 6 high, so even the empty bar
        // must show the accent there.
        EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, bar, {2, 3}), accent, 8);
    }
    // NaN compares false with every number, so it can slip through a limit made of comparisons. It
    // must come out as the nub and as 0 percent.
    QQuickItem* nan = w.make("UsageBar { width: 100; fraction: NaN }");
    ASSERT_TRUE(nan);
    EXPECT_EQ(child(nan, "fill")->width(), 4);
    EXPECT_EQ(accessible(nan, "description"), "0 percent");
}

TEST(ComponentsWindow, OnlyFullDiskAccessWithAnActionOffersItsButton) {
    AppWindowFixture w(components());
    ASSERT_TRUE(w.ok());
    // The button lives in a loader whose item is null while nothing is loaded. A null result
    // therefore means that no button exists, not that one is hidden.
    auto button = [](QQuickItem* notice) {
        return child(notice, "buttonLoader")->property("item").value<QQuickItem*>();
    };
    QQuickItem* full = w.item("LockNotice.fullDiskAccess");
    QQuickItem* admin = w.item("LockNotice.administrator");
    ASSERT_TRUE(full && admin);
    QQuickItem* allow = button(full);
    ASSERT_TRUE(allow);
    EXPECT_EQ(allow->property("text").toString(), QString::fromUtf8("Allow Full Disk Access\u2026"));
    // The class is checked as well as the text, so a label that merely looks like a button would
    // not pass.
    EXPECT_TRUE(allow->inherits("QQuickAbstractButton"));
    EXPECT_EQ(button(admin), nullptr) << "an administrator notice has none even with an action";
    EXPECT_EQ(child(admin, "message")->property("text").toString(), "Removing these needs an administrator password.");
    EXPECT_EQ(child(full, "message")->property("text").toString(),
              "macOS shows these files only to apps with Full Disk Access.");

    // The click goes through the window to the button, and the page counts how often its action
    // ran.
    w.click(allow);
    EXPECT_EQ(w.page()->property("lockActions").toInt(), 1);

    QQuickItem* without = w.make("LockNotice { width: 400; requirement: Requirement.fullDiskAccess }");
    ASSERT_TRUE(without);
    EXPECT_EQ(button(without), nullptr) << "no action, no button";
}

// The field's fill, border alpha and border width are read in three phases: at rest, part way
// through the change and after it. The same readings are then taken while the focus leaves, so
// both directions are covered. The page's clock moves only by the calls below, which makes the
// middle phase repeatable.
TEST(ComponentsWindow, AGlassFieldBrightensWithFocusOverATenthOfASecondAndItsPlaceholderTakesNoClicks) {
    AppWindowFixture w(components());
    ASSERT_TRUE(w.ok());
    focusWindow(w);
    QQuickItem* empty = w.item("GlassField.empty");
    ASSERT_TRUE(empty);
    QQuickItem* fill = child(empty, "fill");
    QQuickItem* border = child(empty, "border");
    QQuickItem* placeholder = child(empty, "placeholder");
    ASSERT_TRUE(fill && border && placeholder);
    EXPECT_EQ(empty->height(), 40);
    EXPECT_EQ(placeholder->property("text").toString(), "Search");
    EXPECT_DOUBLE_EQ(placeholder->mapToItem(empty, {0, 0}).x(), 12);
    // The three readers fetch the current value on each call, so the same names serve before,
    // during and after the animation. The border is a grouped property and needs QQmlProperty to
    // be read by its dotted name.
    auto fillAlpha = [&] { return colourOf(fill, "color").alphaF(); };
    auto borderAlpha = [&] { return QQmlProperty::read(border, "border.color").value<QColor>().alphaF(); };
    auto borderWidth = [&] { return QQmlProperty::read(border, "border.width").toDouble(); };
    EXPECT_NEAR(fillAlpha(), 0.09, 0.005);
    EXPECT_NEAR(borderAlpha(), 0.18, 0.005);
    EXPECT_EQ(borderWidth(), 1);

    // A click on the placeholder's text reaches the field.
    w.click(placeholder);
    EXPECT_TRUE(empty->hasActiveFocus());
    // 48 ms is part of the 120 ms change, so the fill must lie strictly between its ends, 0.09 and
    // 0.14. A value already at the end would mean a jump. The 80 ms that follow make 128, just
    // past the end.
    test::advanceAnimations(48);
    EXPECT_GT(fillAlpha(), 0.1) << "on its way";
    EXPECT_LT(fillAlpha(), 0.135);
    EXPECT_GT(borderWidth(), 1);
    EXPECT_LT(borderWidth(), 1.5);
    test::advanceAnimations(80);
    EXPECT_NEAR(fillAlpha(), 0.14, 0.005) << "within 0.12 s";
    EXPECT_NEAR(borderAlpha(), 0.55, 0.005);
    EXPECT_EQ(borderWidth(), 1.5);
    const QPointF inside(30, 6);
    // At this point the field is 14 percent white over the backdrop, so the expected pixel is
    // blended from what shows when the field is hidden. Hiding it by opacity keeps its focus and
    // with it the brighter fill.
    EXPECT_COLOUR_NEAR(w.pixel(empty, inside), blend(behind(w, empty, inside), Qt::white, 0.14), 2);

    // Typing hides the placeholder: the page passes one only while the text is empty.
    for (char c : std::string("logs")) QTest::keyClick(w.window(), c);
    w.settle();
    EXPECT_EQ(empty->property("text").toString(), "logs");
    // The layer's item is null: the placeholder has been unloaded, not just made transparent.
    EXPECT_EQ(child(empty, "placeholderLayer")->property("item").value<QQuickItem*>(), nullptr);

    // Focus moves on: this field dims back the same way.
    w.click(w.item("GlassField.focused"));
    // The same steps of 48 and 80 ms run from the bright end this time, so the middle value is
    // bounded from the other side and the last one is back at rest.
    test::advanceAnimations(48);
    EXPECT_GT(fillAlpha(), 0.095);
    EXPECT_LT(fillAlpha(), 0.13);
    test::advanceAnimations(80);
    EXPECT_NEAR(fillAlpha(), 0.09, 0.005);
    EXPECT_EQ(borderWidth(), 1);

    // No placeholder is no layer at all; an empty one is a layer with nothing in it.
    QQuickItem* none = w.make("GlassField { width: 200 }");
    QQuickItem* blank = w.make("GlassField { width: 200; placeholder: \"\" }");
    ASSERT_TRUE(none && blank);
    EXPECT_EQ(child(none, "placeholderLayer")->property("item").value<QQuickItem*>(), nullptr);
    auto* layer = child(blank, "placeholderLayer")->property("item").value<QQuickItem*>();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->property("text").toString(), "");
}

// Both tab controls show and write the page's tab property. The test changes it by a click, from
// outside and to a value that is no tab, and follows the chips each time; then it does the same
// with the plain form, and last switches one control from glass to plain.
TEST(ComponentsWindow, TabsWriteTheSelectionAndFadeTheChosenChipFromAClickOrFromOutside) {
    AppWindowFixture w(components());
    ASSERT_TRUE(w.ok());
    QQuickItem* tabs = w.item("GlassTabs.glass");
    ASSERT_TRUE(tabs);
    QQuickItem* form = child(tabs, "glassForm");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->height(), 30);
    EXPECT_EQ(accessible(tabs, "name"), "Speed sections");
    QQuickItem* chips[3];
    for (int i = 0; i < 3; ++i) {
        chips[i] = child(tabs, ("chip" + std::to_string(i)).c_str());
        ASSERT_TRUE(chips[i]);
        EXPECT_EQ(chips[i]->height(), 24);
    }
    EXPECT_EQ(chips[1]->x() - (chips[0]->x() + chips[0]->width()), 2) << "2 points between chips";
    // The chip's fill and its text colour are read separately, because a chosen chip differs in
    // both: an opaque fill under dark text against no fill under quiet text.
    auto fillAlpha = [&](int i) { return colourOf(child(chips[i], "chipFill"), "color").alphaF(); };
    auto text = [&](int i) { return colourOf(child(chips[i], "chipText"), "color"); };
    const QColor midnight = qml::toQColor(Color::kivMidnight);
    const QColor quiet = qml::toQColor(Paint{Color::white, 0.82});
    // Exact comparison works at rest, since 0 and 1 are stored without rounding even in 8 bits.
    // Values in between need the tolerance of sameColour.
    EXPECT_EQ(fillAlpha(0), 1);
    EXPECT_TRUE(sameColour(text(0), midnight));
    EXPECT_EQ(fillAlpha(1), 0);
    EXPECT_TRUE(sameColour(text(1), quiet));
    EXPECT_EQ(accessible(chips[0], "selected"), "true");
    EXPECT_EQ(accessible(chips[1], "selected"), "false");

    // A click writes the value; the old chip fades out as the new one fades in.
    w.click(chips[1]);
    EXPECT_EQ(w.page()->property("tab").toString(), "Login Items");
    // After 64 ms of the 150 ms fade both chips must be partly filled, which shows that they
    // cross-fade and do not switch. Another 96 ms make 160, past the end.
    test::advanceAnimations(64);
    EXPECT_GT(fillAlpha(1), 0.2);
    EXPECT_LT(fillAlpha(1), 0.95);
    EXPECT_GT(fillAlpha(0), 0.05);
    test::advanceAnimations(96);
    EXPECT_EQ(fillAlpha(1), 1) << "within 0.15 s";
    EXPECT_EQ(fillAlpha(0), 0);
    EXPECT_TRUE(sameColour(text(1), midnight));
    EXPECT_EQ(accessible(chips[1], "selected"), "true");

    // Set from outside, as a deep link would: the same fade.
    w.page()->setProperty("tab", "Maintenance");
    // Here the two steps add up to 176 ms, one frame of 16 ms more than the 160 ms after a click.
    test::advanceAnimations(64);
    EXPECT_GT(fillAlpha(2), 0.2);
    EXPECT_LT(fillAlpha(2), 0.95);
    // The change starts on the loop's next turn: a frame later than a click's.
    test::advanceAnimations(112);
    EXPECT_EQ(fillAlpha(2), 1);
    EXPECT_EQ(fillAlpha(1), 0);

    // A value that is not a tab: no white chip, every text quiet.
    w.page()->setProperty("tab", "Nowhere");
    test::advanceAnimations(176);
    // All three chips are checked, so the one chosen before must have faded out and no other may
    // have taken its place.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fillAlpha(i), 0) << i;
        EXPECT_TRUE(sameColour(text(i), quiet)) << i;
    }

    // The standard form: plain buttons, checked by the selection, writing it when clicked.
    QQuickItem* segmented = w.item("GlassTabs.segmented");
    ASSERT_TRUE(segmented);
    EXPECT_FALSE(segmented->findChild<QQuickItem*>(QStringLiteral("capsule"))) << "none of the glass";
    QQuickItem* segment0 = child(segmented, "segment0");
    QQuickItem* segment2 = child(segmented, "segment2");
    ASSERT_TRUE(segment0 && segment2);
    EXPECT_TRUE(segment0->inherits("QQuickButton"));
    // The page's tab is still "Nowhere" here, so no segment has a reason to be checked yet.
    EXPECT_FALSE(segment0->property("checked").toBool());
    w.page()->setProperty("tab", "Maintenance");
    w.settle();
    EXPECT_TRUE(segment2->property("checked").toBool());
    // One click has three effects to check: the page's value, the newly checked segment and the
    // one that gives way.
    w.click(segment0);
    EXPECT_EQ(w.page()->property("tab").toString(), "Overview");
    EXPECT_TRUE(segment0->property("checked").toBool());
    EXPECT_FALSE(segment2->property("checked").toBool());
    test::advanceAnimations(160);
    EXPECT_EQ(fillAlpha(0), 1) << "the glass tabs follow the same selection";
    // A selection from outside comes after the click on purpose. A control that had replaced its
    // binding when clicked would no longer follow it.
    w.page()->setProperty("tab", "Login Items");
    w.settle();
    EXPECT_TRUE(child(segmented, "segment1")->property("checked").toBool()) << "clicks never undo the binding";

    // The surface decides the form.
    qobject_cast<qml::EnvironmentValues*>(qmlAttachedPropertiesObject<qml::Environment>(tabs, true))
        ->setSurface(static_cast<int>(Surface::standard));
    w.settle();
    // An item dropped with deleteLater stays in the tree until its delete event is handled.
    // Sending those events here removes the old form first; otherwise the search below could still
    // find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tabs->findChild<QQuickItem*>(QStringLiteral("segmentedForm")));
    EXPECT_FALSE(tabs->findChild<QQuickItem*>(QStringLiteral("glassForm")));
}

// The title is far longer than any sensible tab, and the control is given no width, so the chip is
// free to take what the text needs.
TEST(ComponentsWindow, ALongTabTitleStaysOnOneLineAndWidensItsChip) {
    AppWindowFixture w(components());
    ASSERT_TRUE(w.ok());
    QQuickItem* tabs = w.make(R"(
GlassTabs {
    Environment.surface: Surface.immersive
    values: ["Maintenance tasks, login items and everything else that slows this Mac"]
}
)");
    ASSERT_TRUE(tabs);
    QQuickItem* chip = child(tabs, "chip0");
    QQuickItem* label = child(tabs, "chipText");
    ASSERT_TRUE(chip && label);
    EXPECT_EQ(chip->height(), 24);
    // One line alone would not prove that the title is whole, since shortened text has one line as
    // well. The next check rules that out.
    EXPECT_EQ(label->property("lineCount").toInt(), 1);
    EXPECT_FALSE(label->property("truncated").toBool());
    // The chip is the text's natural width plus 28, so the text decides the chip's width and not
    // the other way round.
    EXPECT_DOUBLE_EQ(chip->width(), label->implicitWidth() + 28);
    EXPECT_GT(chip->width(), 400);
}

TEST(ComponentsWindow, ShowInTheFileManagerHandsThePathToTheFileViewer) {
    // The test and the app hold the same fake viewer, which lets the test ask afterwards which
    // paths it was told to show.
    auto viewer = std::make_shared<platform::FakeFileViewer>();
    AppWindowFixture w(components(), viewer);
    ASSERT_TRUE(w.ok());
    // The expected path is taken from the page's own sample files, so the test needs no knowledge
    // of where they are stored.
    auto* files = w.page()->findChild<app::SampleFiles*>();
    ASSERT_TRUE(files);
    w.click(w.item("FinderActions.reveal"));
    // The viewer runs on a worker: wait for it to be told, however long the machine takes.
    while (viewer->revealed().empty()) std::this_thread::yield();
    // The whole list is compared: a single path, and that of the text file, not one of the others.
    EXPECT_EQ(viewer->revealed(), std::vector<std::string>{files->text().toStdString()});
}

TEST(ComponentsWindow, RelativeDatesAreSaidFromThePagesMoment) {
    AppWindowFixture w(components());
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.item("RelativeDate.seconds")->property("text").toString(), "just now");
    EXPECT_EQ(w.item("RelativeDate.hours")->property("text").toString(), "2 hours ago");
    EXPECT_EQ(w.item("RelativeDate.days")->property("text").toString(), "3 days ago");
}

TEST(ComponentsWindow, TheComponentsPageDrawsWithoutAWarning) {
    // The count belongs to the whole process and earlier tests may have raised it, so only the
    // difference across this test matters.
    const int before = app::warningCount();
    for (Surface s : {Surface::immersive, Surface::standard})
        for (const char* appearance : {"light", "dark"}) {
            // Two surfaces and two appearances make four windows, each gone before the next one
            // opens. The grab makes the page draw, so warnings that come up only while drawing are
            // counted too.
            AppWindowFixture w(components(s, appearance));
            ASSERT_TRUE(w.ok());
            EXPECT_FALSE(w.grab().isNull());
        }
    // Read after the last window has been destroyed, so a warning from taking a page down counts
    // as well.
    EXPECT_EQ(app::warningCount(), before);
}

}  // namespace
}  // namespace kiv
