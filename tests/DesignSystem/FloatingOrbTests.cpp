/*
 * Checks how the screens of a window share one floating orb. A slot registers a spec under its own
 * owner id when it is shown, and again when an input changes while it is on screen. The orb holds
 * one spec at a time: the latest registration replaces the one before, and a withdrawal works only
 * for the current owner. Subscribers are told which field changed, and the tests count those
 * notices to tell a real registration from a call that changed nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <vector>

#include "DesignSystem/FloatingOrb.h"

namespace kiv {
namespace {

using Ring = FloatingOrb::Ring;
using Field = FloatingOrb::Field;

// A slot of a screen in a window with a floating orb, counting its action's runs.
struct Screen {
    // The action below captures this, so a Screen has to stay where it was made and must not be
    // copied or moved. Handing over the orb registers nothing yet; that waits for setShown(true).
    OrbSlotCore slot;
    int runs = 0;
    Screen(std::shared_ptr<FloatingOrb> orb, std::string title) {
        slot.setAction([this] { ++runs; });
        slot.setInputs({title, "Help for " + title, AreaTheme::brand, true, FloatingOrb::None{}});
        slot.setOrb(std::move(orb));
    }
};

// Counts each registration (a spec set) and withdrawal the orb announces.
struct Recorder {
    // Shared ownership keeps the orb alive until the destructor has unsubscribed. Without that
    // last step the orb would go on calling into a recorder that is gone.
    std::shared_ptr<FloatingOrb> orb;
    std::vector<Field> fields;
    int id;
    explicit Recorder(std::shared_ptr<FloatingOrb> o) : orb(std::move(o)) {
        id = orb->subscribe([this](Field f) { fields.push_back(f); });
    }
    ~Recorder() { orb->unsubscribe(id); }
    // Setting and withdrawing a spec both announce Field::spec, so a test that counts
    // registrations must not withdraw in between.
    long specChanges() const { return std::count(fields.begin(), fields.end(), Field::spec); }
};

TEST(FloatingOrb, ANewOrbHasNoSpecAndItsPlacementDefaults) {
    FloatingOrb orb;
    EXPECT_FALSE(orb.spec());
    EXPECT_EQ(orb.centreInset(), 16);
    EXPECT_EQ(orb.contentLeading(), 252);
    orb.press();  // nothing to run
    Recorder r(std::make_shared<FloatingOrb>());
    r.orb->setCentreInset(72);
    // The same value a second time must stay silent, so three calls give two notices.
    r.orb->setCentreInset(72);
    r.orb->setContentLeading(84);
    EXPECT_EQ(r.fields, (std::vector<Field>{Field::centreInset, Field::contentLeading})) << "only real changes";
}

TEST(FloatingOrb, RingsAreEqualByCaseAndFractionAndNotANumberEqualsNothing) {
    const double nan = std::nan("");
    // The case is compared first and the fraction after it, so a fraction of 0 is not the same as
    // no ring.
    struct Row {
        Ring a, b;
        bool equal;
    } rows[] = {
        {FloatingOrb::Fraction{0.5}, FloatingOrb::Fraction{0.5}, true},
        {FloatingOrb::Fraction{0.5}, FloatingOrb::Fraction{0.75}, false},
        {FloatingOrb::None{}, FloatingOrb::Turning{}, false},
        {FloatingOrb::None{}, FloatingOrb::None{}, true},
        {FloatingOrb::Turning{}, FloatingOrb::Turning{}, true},
        {FloatingOrb::Fraction{0}, FloatingOrb::None{}, false},
        {FloatingOrb::Fraction{nan}, FloatingOrb::Fraction{nan}, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.a == r.b, r.equal) << r.a.index() << " " << r.b.index();
    }
    // Comparing a ring with itself shows that there is no shortcut for the same object. The slot's
    // check for changed inputs depends on this, as a later test shows.
    const Ring same = FloatingOrb::Fraction{nan};
    EXPECT_FALSE(same == same) << "not even itself";
}

TEST(FloatingOrb, PressRunsOnlyAnEnabledSpecOncePerCallEvenWhileTurning) {
    FloatingOrb orb;
    int runs = 0;
    // The ring is turning throughout, which must not block a press: only isEnabled decides.
    FloatingOrb::Spec spec{"Stop", "", AreaTheme::brand, false, FloatingOrb::Turning{}, "owner", [&] { ++runs; }};
    orb.setSpec(spec);
    orb.press();
    EXPECT_EQ(runs, 0) << "disabled";
    spec.isEnabled = true;
    orb.setSpec(spec);
    orb.press();
    orb.press();
    EXPECT_EQ(runs, 2);
}

TEST(FloatingOrb, AnActionThatReplacesTheSpecWhileRunningFinishes) {
    FloatingOrb orb;
    int runs = 0;
    // The action takes away the very spec that holds it and then goes on using its captured orb.
    // press() must therefore keep the function alive until it returns, or the captures would be
    // destroyed halfway through.
    orb.setSpec(FloatingOrb::Spec{"Scan", "", AreaTheme::brand, true, FloatingOrb::None{}, "a", [&] {
                                      ++runs;
                                      orb.withdraw("a");
                                      orb.setSpec(FloatingOrb::Spec{"Clean", "", AreaTheme::brand, true,
                                                                    FloatingOrb::None{}, "b", [] {}});
                                  }});
    orb.press();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(orb.spec()->title, "Clean");
}

TEST(OrbSlot, OwnersAreFreshUUIDs) {
    OrbSlotCore a, b;
    // The pattern is that of a random UUID in capitals: the third group starts with 4, and the
    // fourth with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(a.owner(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << a.owner();
    EXPECT_NE(a.owner(), b.owner());
}

TEST(OrbSlot, TheLastToRegisterOwnsTheOrbAndOnlyTheOwnerClearsIt) {
    auto orb = std::make_shared<FloatingOrb>();
    Screen a(orb, "Scan"), b(orb, "Clean");
    EXPECT_FALSE(orb->spec()) << "nothing registers before it is shown";

    a.slot.setShown(true);
    ASSERT_TRUE(orb->spec());
    EXPECT_EQ(orb->spec()->owner, a.slot.owner());
    EXPECT_EQ(orb->spec()->title, "Scan");
    EXPECT_EQ(orb->spec()->help, "Help for Scan");
    b.slot.setShown(true);
    EXPECT_EQ(orb->spec()->owner, b.slot.owner());
    // A hides after B took over. Its withdrawal carries A's owner id, which no longer matches, so
    // B's spec stays.
    a.slot.setShown(false);
    ASSERT_TRUE(orb->spec()) << "A no longer owned it";
    EXPECT_EQ(orb->spec()->title, "Clean");

    // A is shown again and registers; B, shown later, owns the orb; B goes while A stays on
    // screen unchanged: the orb is empty until A changes.
    a.slot.setShown(true);
    EXPECT_EQ(orb->spec()->owner, a.slot.owner());
    b.slot.setShown(false);
    EXPECT_EQ(orb->spec()->owner, a.slot.owner()) << "B no longer owned it";
    b.slot.setShown(true);
    EXPECT_EQ(orb->spec()->owner, b.slot.owner());
    // The orb remembers no earlier owners, so B's withdrawal does not bring A back.
    b.slot.setShown(false);
    EXPECT_FALSE(orb->spec()) << "A stays on screen, yet the orb is empty";
    a.slot.setInputs({"Scan", "Help for Scan", AreaTheme::brand, true, FloatingOrb::None{}});
    EXPECT_FALSE(orb->spec()) << "the same inputs are no change";
    // One changed input, here isEnabled, is enough for A to register again and own the orb.
    a.slot.setInputs({"Scan", "Help for Scan", AreaTheme::brand, false, FloatingOrb::None{}});
    ASSERT_TRUE(orb->spec());
    EXPECT_EQ(orb->spec()->owner, a.slot.owner());
    EXPECT_FALSE(orb->spec()->isEnabled);
}

TEST(OrbSlot, ANewActionDoesNotRegisterAgainYetPressRunsIt) {
    auto orb = std::make_shared<FloatingOrb>();
    Recorder recorder(orb);
    Screen a(orb, "Scan");
    a.slot.setShown(true);
    EXPECT_EQ(recorder.specChanges(), 1);

    int newer = 0;
    // The registered spec must reach the slot's current action when pressed, not a copy taken at
    // registration. That is how a new action takes effect without another notice to the
    // subscribers.
    a.slot.setAction([&] { ++newer; });
    EXPECT_EQ(recorder.specChanges(), 1) << "the registration is not replaced";
    orb->press();
    EXPECT_EQ(newer, 1);
    // The action given at first must not run as well: the newer one replaces it.
    EXPECT_EQ(a.runs, 0);
    a.slot.runAction();
    EXPECT_EQ(newer, 2) << "the inline orb runs the newest action too";
}

TEST(OrbSlot, EachWatchedInputReRegistersAndANotANumberRingAlways) {
    auto orb = std::make_shared<FloatingOrb>();
    Recorder recorder(orb);
    OrbSlotCore slot;
    slot.setOrb(orb);
    const OrbSlotCore::Inputs base{"Scan", "Starts a scan", AreaTheme::brand, true, FloatingOrb::Turning{}};
    slot.setInputs(base);
    // The inputs were set while the slot was hidden, so showing it makes exactly one registration.
    slot.setShown(true);
    ASSERT_EQ(recorder.specChanges(), 1);

    // Each step is a fresh copy of base with one field edited, so a missing notice points to the
    // one input that is not being watched.
    auto changed = [&](auto edit) {
        OrbSlotCore::Inputs i = base;
        edit(i);
        return i;
    };
    const OrbSlotCore::Inputs steps[] = {
        changed([](auto& i) { i.ring = FloatingOrb::Fraction{0.5}; }),
        changed([](auto& i) { i.title = "Clean"; }),
        changed([](auto& i) { i.help = "Cleans"; }),
        changed([](auto& i) { i.isEnabled = false; }),
        changed([](auto& i) { i.theme = AreaTheme{Color{0x0F6E8Cu}, Color{0x0A1F45u}, Color{0x23B5D3u}, Color{0x3CC8E6u}}; }),
    };
    long expected = 1;
    // Every step counts twice, once for the edit and once for going back to base. Five steps take
    // the count from 1 to 11.
    for (const auto& step : steps) {
        slot.setInputs(step);
        EXPECT_EQ(recorder.specChanges(), ++expected);
        slot.setInputs(base);  // back, which is a change too
        EXPECT_EQ(recorder.specChanges(), ++expected);
    }
    // The slot already has these inputs, so this adds nothing; the half ring on the next line
    // makes the count 12.
    slot.setInputs(base);
    slot.setInputs(changed([](auto& i) { i.ring = FloatingOrb::Fraction{0.5}; }));
    EXPECT_TRUE(orb->spec()->ring == Ring(FloatingOrb::Fraction{0.5}));
    const long before = recorder.specChanges();
    slot.setInputs(changed([](auto& i) { i.ring = FloatingOrb::Fraction{0.5}; }));
    EXPECT_EQ(recorder.specChanges(), before) << "an equal ring is no change";

    // The same inputs are set twice, and each call registers because the ring never equals itself:
    // the count goes from 12 to 14.
    auto nan = changed([](auto& i) { i.ring = FloatingOrb::Fraction{std::nan("")}; });
    slot.setInputs(nan);
    slot.setInputs(nan);
    EXPECT_EQ(recorder.specChanges(), before + 2) << "a ring that is not a number never equals the last";
}

TEST(OrbSlot, WithoutAnOrbItNeverTouchesOneAndItWithdrawsWhenGone) {
    auto orb = std::make_shared<FloatingOrb>();
    Recorder recorder(orb);
    {
        // A slot that was given no orb can be shown and hidden freely, and the window's orb hears
        // nothing of it.
        OrbSlotCore inlineSlot;
        inlineSlot.setInputs({"Scan", "", AreaTheme::brand, true, FloatingOrb::None{}});
        inlineSlot.setShown(true);
        inlineSlot.setShown(false);
    }
    EXPECT_TRUE(recorder.fields.empty());

    {
        // No inputs are set here: being shown with an orb is enough to register, even with the
        // defaults.
        OrbSlotCore slot;
        slot.setOrb(orb);
        slot.setShown(true);
        EXPECT_TRUE(orb->spec());
    }
    EXPECT_FALSE(orb->spec()) << "a slot that goes while it owns the orb clears it";

    // Moved to another window's orb: out of the first, into the second.
    auto other = std::make_shared<FloatingOrb>();
    OrbSlotCore slot;
    slot.setOrb(orb);
    slot.setShown(true);
    // Changing orbs while shown does both halves in one call. The spec must not stay behind in the
    // first orb, where its owner would no longer withdraw it.
    slot.setOrb(other);
    EXPECT_FALSE(orb->spec());
    ASSERT_TRUE(other->spec());
    EXPECT_EQ(other->spec()->owner, slot.owner());
}

TEST(OrbSlot, AnObserverMayUnsubscribeWhileItIsTold) {
    FloatingOrb orb;
    int first = 0, second = 0;
    // The id is declared before the call because the callback captures it by reference. It is
    // filled in when subscribe returns, ahead of the first notice.
    int a = 0;
    a = orb.subscribe([&](Field) {
        ++first;
        orb.unsubscribe(a);
    });
    int b = orb.subscribe([&](Field) { ++second; });
    // Both observers are told of this change, and the first one removes itself during the round.
    // The second must still get its turn, so the orb cannot simply walk a list that shrinks under
    // it.
    orb.setCentreInset(72);
    // Back to 16 is a real change again, and only the second observer is left to hear it, which
    // gives counts of 1 and 2.
    orb.setCentreInset(16);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    orb.unsubscribe(b);
}

}  // namespace
}  // namespace kiv
