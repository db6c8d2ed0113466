/*
 * Checks that a session's state turned into bytes and back is the same state, and that damaged
 * bytes are refused with an exact message. States are made by running command tokens through a
 * session, then go through EncodeState and DecodeState and are compared piece by piece. The
 * refusal tests start from good bytes or a good state, change a little or cut the end off, and
 * expect a Refused. One test also holds the encoder to a file on disk, since a round trip alone
 * would still pass if both directions changed together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bindings/common/pixels.h"
#include "bindings/common/refusals.h"
#include "bindings/common/session.h"
#include "bindings/common/state_codec.h"
#include "bindings/common/tokens.h"
#include "support/temp_folder.h"

namespace stereopair::bindings {
namespace {

// A state with nothing at its default: every entry has to travel to match.
SessionState TrialInProgress() {
    BindingSession s(std::make_unique<MemorySaver>());
    std::vector<Step> steps;
    for (const char* token : {"image-size=40", "square=plain", "disparity-split=exact", "type=0", "occluder=1",
                              "disparity=-7", "draw-sparse", "draw-occluder", "state=123456789"})
        steps.push_back(CheckToken(token, token, 0, ""));
    s.run(steps);
    // Returned by value, because the session that owns the state ends with this function.
    return s.session().state();
}

// Compares member by member, so that a failure names the part that differs. The rds options and
// rdsPainted are not among the parts; a test that needs them compares them itself.
void ExpectSameState(const SessionState& a, const SessionState& b) {
    EXPECT_EQ(a.fields, b.fields);
    EXPECT_EQ(a.stimulusType, b.stimulusType);
    EXPECT_EQ(a.occluderShape, b.occluderShape);
    EXPECT_EQ(a.random.value, b.random.value);
    EXPECT_EQ(a.activated, b.activated);
    EXPECT_EQ(a.options, b.options);
    EXPECT_EQ(a.pair.left, b.pair.left);
    EXPECT_EQ(a.pair.right, b.pair.right);
    EXPECT_EQ(a.pair.left.paintingState(), b.pair.left.paintingState());
    EXPECT_EQ(a.pair.right.paintingState(), b.pair.right.paintingState());
}

TEST(StateCodec, AStateComesBackWholeAndGoesOnAsTheOriginalWould) {
    const SessionState state = TrialInProgress();
    const std::vector<std::uint8_t> bytes = EncodeState(state);
    ExpectSameState(DecodeState(bytes, "session"), state);
    // Encoding the decoded state again also catches a loss in a part that ExpectSameState does not
    // look at, as long as that part is in the bytes.
    EXPECT_EQ(EncodeState(DecodeState(bytes, "session")), bytes);

    // A field's text is bytes, whatever they are.
    SessionState odd = state;
    // The length has to be given: without it the string would end at the NUL, after one byte. 0xFF
    // is not valid UTF-8 either, so a codec that treated the text as characters would fail here.
    odd.fields[FieldIndex(Field::Edit5)] = std::string("\xff\0ü ", 6);
    EXPECT_EQ(DecodeState(EncodeState(odd), "session").fields, odd.fields);

    // The same next pictures from the copy as from the original.
    BindingSession original(std::make_unique<MemorySaver>()), loaded(std::make_unique<MemorySaver>());
    original.restore(state);
    loaded.restore(DecodeState(bytes, "session"));
    // Both sessions get the same press, and the comparison after it includes the random value. A
    // generator restored wrongly would show here as different pictures.
    for (BindingSession* s : {&original, &loaded}) s->act([](Session& session) { session.press(Press::DrawAll); });
    ExpectSameState(loaded.session().state(), original.session().state());
}

// draw-rds's options and what it painted travel after the images; a state
// without them is written as before (no tag), and the maps of a loaded state
// are remade to the same bytes.
TEST(StateCodec, TheRdsOptionsAndWhatDrawRdsPaintedTravelTooAndOnlyWhenThere) {
    const SessionState plain = TrialInProgress();
    const std::vector<std::uint8_t> plainBytes = EncodeState(plain);
    std::vector<std::uint8_t> rgb(RgbBytes(plain.pair.right));
    CopyRgb(plain.pair.right.data(), plain.pair.right.pixelCount(), rgb.data());
    // With no rds entries the right image comes last: at 40 pixels a side and 3 bytes a pixel, the
    // final 4800 bytes. Anything written after it for a plain state would shift them and fail
    // this.
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), plainBytes.end() - static_cast<std::ptrdiff_t>(rgb.size())))
        << "the right image's bytes end it";

    BindingSession s(std::make_unique<MemorySaver>());
    std::vector<Step> steps;
    // The seed is 2^64 - 1, the largest 64-bit value, which a signed or floating-point step on the
    // way would change. The density is set after draw-rds, so the current options and the painted
    // ones differ and cannot be mixed up unnoticed.
    for (const char* token : {"image-size=64", "rds-seed=18446744073709551615", "rds-disparity=1.5",
                              "rds-target-size=20", "draw-rds", "rds-density=0.25"})
        steps.push_back(CheckToken(token, token, 0, ""));
    s.run(steps);
    const SessionState& state = s.session().state();
    const std::vector<std::uint8_t> bytes = EncodeState(state);
    SessionState loaded = DecodeState(bytes, "session");
    ExpectSameState(loaded, state);
    EXPECT_EQ(loaded.rds, state.rds);
    ASSERT_TRUE(loaded.rdsPainted.has_value());
    EXPECT_EQ(*loaded.rdsPainted, *state.rdsPainted);
    EXPECT_EQ(loaded.rdsPainted->density, 0.5);  // set after the draw
    EXPECT_EQ(EncodeState(loaded), bytes);
    // Moves from loaded, so the checks that read it have to stand above this line.
    Session remade(std::move(loaded));
    const auto truth = remade.rdsTruth();
    // A copy and not a reference: the temporary session is gone at the end of this statement.
    const auto original = BindingSession(state, std::make_unique<MemorySaver>()).session().state().rdsTruth;
    ASSERT_TRUE(original);
    EXPECT_EQ(truth->luminanceLeft, original->luminanceLeft);
    // Compares the raw bytes, four to an element, so that even values that count as equal but have
    // different bits would fail.
    EXPECT_EQ(0, std::memcmp(truth->disparityRight.data(), original->disparityRight.data(),
                             4 * truth->disparityRight.size()));

    // Options set, nothing drawn: the options alone.
    SessionState unpainted = plain;
    unpainted.rds.frame = 9;
    const SessionState back = DecodeState(EncodeState(unpainted), "session");
    EXPECT_EQ(back.rds.frame, 9u);
    EXPECT_FALSE(back.rdsPainted);
}

TEST(StateCodec, RdsEntriesNoSessionCouldHoldAreRefused) {
    SessionState state = TrialInProgress();  // 40 px
    state.rdsPainted = RdsParams{};
    state.rdsPainted->targetSize = 400;  // no such draw could have painted the images
    state.rdsPainted->targetSizeAuto = false;
    EXPECT_THROW(DecodeState(EncodeState(state), "session"), Refused);
    // Taken out again so that the refusal below can come from the density alone.
    state.rdsPainted.reset();
    state.rds.density = 0.25;
    std::vector<std::uint8_t> bytes = EncodeState(state);
    const std::string value = "0.25";
    // The density is stored as text, so it can be found by its characters. Changing one of them
    // keeps the length at 4, and the length stored before the text stays right.
    auto at = std::search(bytes.begin(), bytes.end(), value.begin(), value.end());
    ASSERT_NE(at, bytes.end());
    at[0] = '2';  // "2.25": out of range
    try {
        DecodeState(bytes, "session");
        ADD_FAILURE() << "taken";
    } catch (const Refused& refused) {
        EXPECT_EQ(refused.message(), "rds-density is a number over 0 up to 1, not '2.25'");
    }
}

// Offsets of the entries in the bytes of TrialInProgress, from the layout.
std::size_t FieldsEnd(const std::vector<std::uint8_t>& bytes) {
    // Skips 16 bytes of signature, the format number at 16 and another four-byte word at 20; the
    // first length is at 24.
    std::size_t at = 16 + 4 + 4;
    const auto word = [&](std::size_t i) {
        // Lengths are little-endian. The top byte is widened before its shift, since a value of
        // 0x80 or more shifted by 24 does not fit an int and could turn into a huge size.
        return bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<std::size_t>(bytes[i + 3]) << 24;
    };
    // Two texts for every field, each a four-byte length and then that many bytes. A length of 5
    // at offset 24, for example, puts the next length at 33.
    for (int field = 0; field < 2 * kFieldCount; ++field) at += 4 + word(at);
    return at;
}

// One way to spoil good bytes, with the kind of refusal and the exact message it must lead to.
struct BadBytes {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    Refusal refusal;
    std::string message;
};

TEST(StateCodec, BytesThatAreNoSessionsStateAreRefusedAndMakeNothing) {
    const std::vector<std::uint8_t> good = EncodeState(TrialInProgress());
    // The type is the byte at this offset, the occluder the next one, and activated is six bytes
    // on. The cases patch these places, so a change to the layout has to be followed here and in
    // FieldsEnd.
    const std::size_t selections = FieldsEnd(good);
    const BadBytes cases[] = {
        {"empty", [](auto& b) { b.clear(); }, Refusal::StateUnreadable,
         "the bytes are not a saved session state: it ends early"},
        {"another file", [](auto& b) { b[0] = 'S'; }, Refusal::StateUnreadable,
         "the bytes are not a saved session state: it does not start as one"},
        {"a later format", [](auto& b) { b[16] = 2; }, Refusal::StateFormat,
         "a session state of format 2 is not one this module reads (it reads format 1)"},
        {"a byte more", [](auto& b) { b.push_back(0); }, Refusal::StateUnreadable,
         "the bytes are not a saved session state: more bytes follow its end"},
        {"a byte less", [](auto& b) { b.pop_back(); }, Refusal::StateUnreadable,
         "the bytes are not a saved session state: it ends early"},
        {"a field's length past the end", [](auto& b) { b[24 + 3] = 0xFF; }, Refusal::StateUnreadable,
         "the bytes are not a saved session state: it ends early"},
        {"type 3", [&](auto& b) { b[selections] = 3; }, Refusal::ItemOutOfRange, "item 3 of \"type\" is not 0 to 2"},
        {"occluder 2", [&](auto& b) { b[selections + 1] = 2; }, Refusal::ItemOutOfRange,
         "item 2 of \"occluder\" is not 0 to 1"},
        {"activated 2", [&](auto& b) { b[selections + 6] = 2; }, Refusal::StateUnreadable,
         "the bytes are not a saved session state: activated is neither 0 nor 1"},
        {"no fields", [](auto& b) { b[20] = 0; }, Refusal::StateUnreadable,
         "the bytes are not a saved session state: the field " + std::string(kFieldTable[0].name) + " is missing"},
    };
    for (const BadBytes& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for every case, so that one change does not carry over into the next.
        std::vector<std::uint8_t> bytes = good;
        c.change(bytes);
        try {
            DecodeState(bytes, "session");
            ADD_FAILURE() << "taken";
        } catch (const Refused& refused) {
            EXPECT_EQ(refused.refusal(), c.refusal) << refused.message();
            EXPECT_EQ(refused.message(), c.message);
        }
    }
    // Cut anywhere, the bytes are refused, never read past their end.
    for (std::size_t size = 0; size < good.size(); size += size < 2000 ? 1 : 997)
        EXPECT_THROW(DecodeState(std::span(good).first(size), "session"), Refused) << size;
}

// The stored state (stored/README) is what the encoder writes today: the
// bytes' layout is a format that saved trials rely on.
TEST(StateCodec, TheStoredStateIsReadAndWrittenByteForByte) {
    const std::vector<std::uint8_t> stored = testing::FileContent(STEREOPAIR_STORED_DIR "/trial.state");
    BindingSession s(std::make_unique<MemorySaver>());
    std::vector<Step> steps;
    for (const char* token : {"image-size=16", "square=plain", "type=0", "occluder=1", "disparity=-3", "dot-size=1",
                              "state=4242", "draw-sparse", "draw-occluder", "middle=5"})
        steps.push_back(CheckToken(token, token, 0, ""));
    s.run(steps);
    // Fails on any change to the layout, even one that the decoder follows. Such a change would
    // leave states saved earlier unreadable or read wrongly.
    EXPECT_EQ(s.saveState(), stored);
    ExpectSameState(DecodeState(stored, "session"), s.session().state());
}

// A side of 16 needs 16 * 16 * 3 = 768 bytes, and 10 are given.
TEST(StateCodec, AnImageOfTheWrongSizeIsRefusedAndTheRestStays) {
    StimulusImage image(16);
    const std::vector<std::uint8_t> rgb(10, 0);
    try {
        TakeRgb(image, rgb, "the left image");
        ADD_FAILURE() << "taken";
    } catch (const Refused& refused) {
        EXPECT_EQ(refused.message(), "the left image must hold 768 bytes, not 10");
    }
    // Equal to a new image: the refusal came before any pixel was changed.
    EXPECT_EQ(image, StimulusImage(16));
    EXPECT_EQ(PenStyleFromName(PenStyleName(PenStyle::None)), PenStyle::None);
    EXPECT_EQ(PenStyleFromName(PenStyleName(PenStyle::Solid)), PenStyle::Solid);
    // An unknown name gives no value instead of falling back to some style.
    EXPECT_EQ(PenStyleFromName("dotted"), std::nullopt);
}

}  // namespace
}  // namespace stereopair::bindings
