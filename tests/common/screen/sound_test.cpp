/*
 * Tests the two built-in alert tunes and the parser for BASIC-style music strings, which turns
 * text into notes with a frequency, a full length, a sounding part and a background flag. A note
 * of length L at tempo T lasts 240 / (T * L) seconds, the rule behind the expected times here.
 */
#include "common/screen/sound.h"

#include <gtest/gtest.h>

#include <string>

namespace qvm {
namespace {

TEST(AlertTunes, ErrorTuneIsDThenLowerESixteenthsAtTempo116) {
  const auto& notes = error_tune();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NEAR(notes[0].frequency_hz, 293.665, 0.01);  // D of octave 3
  EXPECT_NEAR(notes[1].frequency_hz, 164.814, 0.01);  // E of octave 2
  for (const Note& n : notes) {
    EXPECT_NEAR(n.seconds, 240.0 / (116 * 16), 1e-9);
    EXPECT_TRUE(n.background);
  }
}

TEST(AlertTunes, DrawerTuneIsAEighthThenBThirteenthAtTempo155) {
  const auto& notes = drawer_tune();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_DOUBLE_EQ(notes[0].frequency_hz, 440.0);
  // 240 / (155 * 8) = 0.193548, and the second note, of length 13, gives 240 / (155 * 13) =
  // 0.119107.
  EXPECT_NEAR(notes[0].seconds, 0.193548, 1e-6);
  EXPECT_NEAR(notes[1].frequency_hz, 493.883, 0.01);
  EXPECT_NEAR(notes[1].seconds, 0.119107, 1e-6);
  EXPECT_TRUE(notes[0].background && notes[1].background);
}

TEST(MusicString, NotesLengthsAndModes) {
  struct Case {
    std::string music;
    double hz;       // of the last note
    double seconds;  // of the last note
    double sounding;
    bool background;
  };
  // The defaults are tempo 120 and length 4: 240 / (120 * 4) = 0.5.
  const double quarter_120 = 0.5;
  // A note sounds for 7/8 of its time unless ML (all of it) or MS (3/4) says otherwise. A dot adds
  // half: T60 gives 1 second, so "A." lasts 1.5. A pause keeps its length but has frequency and
  // sounding time 0.
  const Case cases[] = {
      {"C", 523.251, quarter_120, quarter_120 * 7 / 8, false},     // default octave 4
      {"o3 c", 261.626, quarter_120, quarter_120 * 7 / 8, false},  // middle C
      {"O3 C# ", 277.183, quarter_120, quarter_120 * 7 / 8, false},
      {"O3 D-", 277.183, quarter_120, quarter_120 * 7 / 8, false},
      {"O3 C+8", 277.183, 0.25, 0.25 * 7 / 8, false},
      {"T60 A.", 880.0, 1.5, 1.5 * 7 / 8, false},
      {"ML A2", 880.0, 1.0, 1.0, false},
      {"MS MB L8 A", 880.0, 0.25, 0.25 * 3 / 4, true},
      {"O6 > B", 3951.066, quarter_120, quarter_120 * 7 / 8, false},  // > stops at 6
      {"O0 < C", 32.703, quarter_120, quarter_120 * 7 / 8, false},
      {"MB;MF P4", 0.0, quarter_120, 0.0, false},
  };
  for (const auto& c : cases) {
    const auto notes = parse_music(c.music);
    ASSERT_FALSE(notes.empty()) << c.music;
    // Settings such as octave or mode yield no sound of their own, so their effect is read from
    // the last note.
    const Note& n = notes.back();
    EXPECT_NEAR(n.frequency_hz, c.hz, 0.01) << c.music;
    EXPECT_NEAR(n.seconds, c.seconds, 1e-9) << c.music;
    EXPECT_NEAR(n.sounding_seconds, c.sounding, 1e-9) << c.music;
    EXPECT_EQ(n.background, c.background) << c.music;
  }
}

TEST(MusicString, ErrorsNameTheCommand) {
  struct Case {
    std::string music;
    std::string in_message;
  };
  // The cases cover an unknown command, numbers out of range, an unknown mode, a missing number
  // and a zero length.
  const Case cases[] = {{"O3 X", "\"X\""}, {"T20", "T20"},   {"L65", "L65"}, {"O7", "O7"},
                        {"MX", "MX"},      {"O", "missing"}, {"A0", "0"}};
  for (const auto& c : cases) {
    try {
      parse_music(c.music);
      ADD_FAILURE() << c.music << " accepted";
    } catch (const MusicStringError& e) {
      EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos)
          << c.music << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace qvm
