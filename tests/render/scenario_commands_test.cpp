// The scenario language's command table: what each command accepts and
// refuses, that every command it accepts is in the printed table, and the
// picture and light commands through a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>

#include "elements/declare.h"
#include "host/core/host.h"
#include "host/render/stb_files.h"
#include "host/script/scenario.h"

namespace {

// Declared ahead of its definition because face_chain stores &face_gauge while face_gauge's
// element list comes from face_chain, so each of the two needs the other.
extern GaugeHeader face_gauge;
// The needle's table of two entries built with mark; the chain below passes it to the needle
// element.
NonlinearityEntry face_table[] = {mark(0, 10, 0), mark(100, 20, 10)};
// Keys 3 and 19 are the only failure keys this gauge lists, and kFailuresEnd closes the list; so
// the kLines rows accept fail 3 and fail 19 and refuse 11, 12 and -2147483648 with these two keys
// as the nearest.
constexpr FailureEntry face_failures[] = {{3, 1, 0}, {19, 2, 0}, kFailuresEnd};
// Element 1 is the static image from bitmap 1 at the origin, and element 2 is the needle from
// bitmap 2 pivoted at (10,10); script lines such as "show Face 2" and "expect element Face 2 ..."
// refer to the needle by that position.
ElementChain face_chain{
    &face_gauge,
    static_image({.bitmap = 1, .at = {0, 0}, .flags = 0x3}),
    needle({.bitmap = 2,
            .at = {10, 10},
            .pivot = {0, 0},
            .token = 74,
            .table = face_table,
            .flags = 0x4003,
            .failures = face_failures}),
};
// The name "Face" is how script lines and the panel text's Test_Module!Face refer to this gauge.
GaugeHeader face_gauge = gauge_header({.name = "Face",
                                       .width_mm = 20,
                                       .elements = face_chain.list(),
                                       .mouse_areas = nullptr});
// One import entry and then an all-zero entry that ends the table; constinit makes it initialised
// before any code runs.
constinit ImportTableRecord face_imports = {{{0x0F, nullptr}, {0, nullptr}}};
// The gauge list ends at nullptr, so this module offers only Face.
LinkageRecord face_linkage = {.module_id = 0x13,
                              .init = nullptr,
                              .deinit = nullptr,
                              .flags = 0,
                              .status = 0,
                              .version = 0x900,
                              .gauges = {&face_gauge, nullptr}};

// Another module's gauge, run beside ours.
extern GaugeHeader dial_gauge;
// The Dial has only a static image and no needle.
ElementChain dial_chain{&dial_gauge,
                        static_image({.bitmap = 1, .at = {0, 0}, .flags = 0})};
GaugeHeader dial_gauge = gauge_header({.name = "Dial",
                                       .width_mm = 20,
                                       .elements = dial_chain.list(),
                                       .mouse_areas = nullptr});
constinit ImportTableRecord dial_imports = {{{0x0F, nullptr}, {0, nullptr}}};
// Alike to face_linkage apart from its gauge list; make_host loads it under the name Other_Module.
LinkageRecord dial_linkage = {.module_id = 0x13,
                              .init = nullptr,
                              .deinit = nullptr,
                              .flags = 0,
                              .status = 0,
                              .version = 0x900,
                              .gauges = {&dial_gauge, nullptr}};

// The face on the main panel; with `other_gauges` another module's Dial
// and Face on window 30 too.
std::unique_ptr<Host> make_host(bool other_gauges = false) {
  // Window00 (MAIN_PANEL) places Face over its whole 20 x 20 area. Window01 has ident 30 and
  // visible=0, which is why picture 30 reports that the window is not open, while open 30 and
  // toggle 30 still parse.
  std::string text = R"([Window00]
ident=MAIN_PANEL
size_mm=20,20
position=0
visible=1
gauge00=Test_Module!Face, 0, 0, 20, 20

[Window01]
ident=30
size_mm=20,20
position=0
visible=0
)";
  std::vector<LoadedModule> others;
  if (other_gauges) {
    // Appended after the text, this line falls under the last section, [Window01], so the Dial
    // sits on window 30.
    text += "gauge00=Other_Module!Dial, 0, 0, 20, 20\n";
    others.push_back({&dial_imports, &dial_linkage, nullptr, "Other_Module"});
  }
  // std::get throws std::bad_variant_access if the parse or create returned its other alternative,
  // so a broken panel text stops the test at once rather than yielding a null host.
  auto parsed = parse_panel_config(text, "test.cfg");
  auto created =
      Host::create({&face_imports, &face_linkage, nullptr, "Test_Module"},
                   std::get<PanelConfig>(std::move(parsed)), 0, others);
  return std::move(std::get<std::unique_ptr<Host>>(created));
}

// One row for the parameterised test: a single script line and the message expected after
// "t.scn:2: ".
struct LineCase {
  const char* line;
  // For an accepted line, the parsed command's words must also appear in the printed command
  // table.
  const char* problem;  // empty: accepted
};

// Lets gtest print a failing row as its script line instead of raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.line; }

// The nearest-name hints list up to three candidates. Face#2 is a well-formed reference to a
// second Face that the panel lacks, while Face#0 is refused as a malformed reference. A window
// name may be given as an ident, a section name or a bracketed section.
const LineCase kLines[] = {
    {"say hello world", ""},
    {"say", ""},
    {"set ALTITUDE 100", ""},
    {"set ALTITUD 1",
     "unknown variable 'ALTITUD' (nearest: ALTITUDE, PITCH, ADF_CARD)"},
    {"set PLANE_HEADING 1",
     "unknown variable 'PLANE_HEADING' (nearest: "
     "GYRO_HEADING, MAGNETIC_HEADING, PITOT_HEAT)"},
    {"set 99999 1", "unknown variable '99999'"},
    {"set ALTITUDE x", "'x' is not a number"},
    {"set ALTITUDE", "'set' takes VARIABLE VALUE"},
    {"frames 18", ""},
    {"frames -1", "bad frame count '-1'"},
    {"frames 99999999", "bad frame count '99999999'"},
    {"seconds 0.5", ""},
    {"seconds x", "bad number of seconds 'x'"},
    {"click Face 1 2", ""},
    {"click Face 1 2 right", ""},
    {"click Face 1 2 middle", "'click' takes left or right"},
    {"click Face#2 1 2", "the panel places no gauge Face#2 (nearest: Face)"},
    {"click Fase 1 2", "the panel places no gauge Fase (nearest: Face)"},
    {"expect element Facce 2 drawn yes",
     "the panel places no gauge Facce (nearest: Face)"},
    {"click Face#0 1 2", "bad gauge reference 'Face#0'"},
    {"click Face 1.5 2", "'1.5' is not a whole number"},
    {"click Face 1 2 left 4", "'click' takes GAUGE X Y [left|right]"},
    {"hold Face 1 2 0.5 left", ""},
    {"hold Face 1 2 -1", "bad number of seconds '-1'"},
    {"drag Face 1 2 3 4", ""},
    {"drag Face 1 2 3 4 1001", "bad number of drag steps '1001'"},
    {"hover Face 1 2", ""},
    {"open 30", ""},
    {"close MAIN_PANEL", ""},
    {"toggle 30", ""},
    {"open 77", "no section of the panel holds window 77"},
    {"open FOO",
     "'FOO' is not a window identifier (nearest: GPS_PANEL, "
     "MAIN_PANEL, COMPASS_PANEL)"},
    {"toggle RADIO_STAK_PANEL",
     "'RADIO_STAK_PANEL' is not a window identifier (nearest: "
     "RADIO_STACK_PANEL, MAIN_PANEL, THROTTLE_PANEL)"},
    {"fail 3 on", ""},
    {"fail 19 off", ""},
    {"fail 12 on", "unknown failure key '12' (nearest: 19, 3)"},
    {"fail 11 on", "unknown failure key '11' (nearest: 3, 19)"},
    {"fail -2147483648 on",
     "unknown failure key '-2147483648' (nearest: 3, 19)"},
    {"fail x on", "'x' is not a whole number"},
    {"fail 3 maybe", "'fail' takes on or off"},
    {"model off", ""},
    {"light night", ""},
    {"light dusk", "'light' takes day or night"},
    {"picture MAIN_PANEL x.png", ""},
    {"picture MAIN_PANEL", "'picture' takes WINDOW FILE"},
    {"picture window01 x.png", ""},
    {"picture [Window00] x.png", ""},
    {"picture Vcockpit09 x.png",
     "'Vcockpit09' is neither a window identifier nor a section (nearest: "
     "Window00, Window01, MAIN_PANEL)"},
    {"picture 77 x.png", "no section of the panel holds window 77"},
    {"show var ALTITUDE", ""},
    {"show ident", ""},
    {"show ident NAV1", "'show ident' takes no arguments"},
    {"show Face 2", ""},
    {"show Face x", "'x' is not a whole number"},
    {"expect events", ""},
    {"expect events 65883=0 65884", ""},
    {"expect events 65883=x", "'65883=x' is not EVENT or EVENT=VALUE"},
    {"expect var ALTITUDE 1 0.5", ""},
    {"expect element Face 2 angle 90 0.1", ""},
    {"expect element Face 2 text \"a b\"", ""},
    {"expect element Face 2 drawn yes", ""},
    {"expect element Face 2 angle x", "'x' is not a number"},
    {"expect element Face 2 colour 1", "unknown element field 'colour'"},
    {"expect tooltip Face 1 2 \"help 1\"", ""},
    {"expect window MAIN_PANEL open", ""},
    {"expect window MAIN_PANEL ajar", "'expect window' takes open or closed"},
    {"expect", "'expect' takes events, var, element, tooltip or window"},
    {"expect colour", "'expect' takes events, var, element, tooltip or window"},
    {"move Face 3 4", ""},
    {"move Fase 3 4", "the panel places no gauge Fase (nearest: Face)"},
    {"move Face 3", "'move' takes GAUGE X Y"},
    {"resize Face 0 4", "a size must be positive, not 0 x 4"},
    {"add Test_Module!Face 30 1 2", ""},
    {"add Test_Module!Face MAIN_PANEL 1 2 30 40 \"t 1\"", ""},
    {"add Test_Module!Face MAIN_PANEL 1 2 \"t 1\"", ""},
    {"add Face MAIN_PANEL 1 2", "'Face' is not MODULE!GAUGE"},
    {"add Test_Module!Face MAIN_PANEL 1 2 0 4",
     "a gauge's size must be positive, not 0 x 4"},
    {"add Test_Module!Face MAIN_PANEL 1 2 a b",
     "'add' takes MODULE!GAUGE WINDOW X Y [W H] [\"PARAMETER TEXT\"]"},
    {"remove Face#2", "the panel places no gauge Face#2 (nearest: Face)"},
    {"window 30 size 10 10", ""},
    {"window 30 width 10 10", "'window' takes size"},
    {"window 30 size 10 -1", "a size must be positive, not 10 x -1"},
    {"undo", ""},
    {"redo 2", "'redo' takes no arguments"},
    {"save", ""},
    {"save copy.cfg", ""},
    {"jump", "unknown command 'jump'"},
    {"say \"unterminated", "unterminated quoted text"},
};

class ScenarioLines : public testing::TestWithParam<LineCase> {};

TEST_P(ScenarioLines, AreCheckedBeforeAnythingRuns) {
  auto host = make_host();
  ScenarioScript script;
  std::string error;
  const bool ok = parse_scenario(std::string("# first\n") + GetParam().line,
                                 "t.scn", *host, script, error);
  const std::string problem = GetParam().problem;
  if (problem.empty()) {
    EXPECT_TRUE(ok) << error;
    // Whatever the checks accept, the printed table lists.
    std::ostringstream table;
    // The match runs on the table text only: "| `" followed by the command's words.
    print_scenario_commands(table);
    const auto& words = script.commands.at(0).words;
    // For "expect element Face 2 drawn yes" this looks for "| `expect element " (with the trailing
    // space); if that is absent it falls back to "| `expect". A one-word line such as "say" uses
    // only the fallback.
    const bool two =
        words.size() > 1 && table.str().find("| `" + words[0] + " " + words[1] +
                                             " ") != std::string::npos;
    EXPECT_TRUE(two || table.str().find("| `" + words[0]) != std::string::npos)
        << table.str();
  } else {
    EXPECT_FALSE(ok);
    // The error must be exactly file:line: problem, with nothing added.
    EXPECT_EQ(error, "t.scn:2: " + problem);
  }
}

// Each row is named after its line: "click_Face_1_2_middle_13".
INSTANTIATE_TEST_SUITE_P(All, ScenarioLines, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           // Every character that is not a letter or digit becomes '_', so
                           // "picture [Window00] x.png" gives "picture__Window00__x_png"; gtest
                           // accepts only such characters in test names.
                           std::string name;
                           for (const char* c = info.param.line; *c; ++c)
                             name +=
                                 std::isalnum(static_cast<unsigned char>(*c))
                                     ? *c
                                     : '_';
                           // The row index keeps the names unique, since two lines could map to
                           // the same string once punctuation is replaced.
                           return name + "_" + std::to_string(info.index);
                         });

// Another module's gauges are named Module!Gauge; a bare name only another
// module places is named in that form, a misspelt one among the nearest.
TEST(ScenarioGauges, AnotherModulesGaugeIsNamedWithItsModule) {
  // The Dial is placed only by Other_Module, on window 30.
  auto host = make_host(true);
  const std::pair<const char*, const char*> cases[] = {
      {"click Other_Module!Dial 1 2", ""},
      {"click Dial 1 2",
       "the panel places no gauge Dial of this module (another module's: "
       "Other_Module!Dial)"},
      {"hover Dail 1 2",
       "the panel places no gauge Dail (nearest: Other_Module!Dial, Face)"},
      {"remove Other_Module!Fase",
       "the panel places no gauge Other_Module!Fase (nearest: "
       "Other_Module!Dial, Face)"},
  };
  // An empty problem means the line must parse.
  for (const auto& [line, problem] : cases) {
    ScenarioScript script;
    std::string error;
    EXPECT_EQ(parse_scenario(line, "t.scn", *host, script, error),
              *problem == 0)
        << line;
    if (*problem != 0) {
      EXPECT_EQ(error, std::string("t.scn:1: ") + problem);
    }
  }
}

// A point a command presses or points at must lie on its gauge's
// background, as on the live page: else the command is refused with the
// background's size and nothing is pressed. A drag may end past the edge.
struct PointCase {
  // A line that parses, and the refusal expected when it runs.
  const char* line;
  const char* refusal;  // empty: runs
};

void PrintTo(const PointCase& c, std::ostream* out) { *out << c.line; }

// The background is 20 x 20, so the coordinates that lie on it run from 0 to 19: (19,19) runs,
// while (20,0) and (5,20) are refused. Only a drag's start is checked, so the end point (40,-40)
// is allowed.
const PointCase kPoints[] = {
    {"hover Face 19 19", ""},
    {"hover Face -1 5", "(-1, 5) is outside Face (20 x 20)"},
    {"expect tooltip Face 5 20 \"\"", "(5, 20) is outside Face (20 x 20)"},
    {"click Face 20 0", "(20, 0) is outside Face (20 x 20)"},
    {"hold Face -50 -50 0.5", "(-50, -50) is outside Face (20 x 20)"},
    {"drag Face 25 5 1 1", "(25, 5) is outside Face (20 x 20)"},
    {"drag Face 5 5 40 -40", ""},
};

class ScenarioPoints : public testing::TestWithParam<PointCase> {};

TEST_P(ScenarioPoints, LieOnTheirGauge) {
  auto host = make_host();
  ScenarioScript script;
  std::string error;
  // "say after" follows each line so the transcript shows the run carrying on to the next command
  // after a refusal.
  ASSERT_TRUE(parse_scenario(std::string(GetParam().line) + "\nsay after",
                             "t.scn", *host, script, error))
      << error;
  auto bitmaps = std::make_unique<MemoryBitmaps>();
  // Bitmap 1, the static image, is 20 x 20, which matches the size quoted in each refusal; bitmap
  // 2 is absent, which yields only a note.
  bitmaps->add(1, Image(20, 20));
  WindowRenderer renderer(std::move(bitmaps));
  std::ostringstream transcript, errors;
  const ScenarioOutcome outcome =
      run_scenario(script, *host, transcript, errors, {.renderer = &renderer});
  const std::string refusal = GetParam().refusal;
  // A refused point counts as a refused edit, never as a failed expectation.
  EXPECT_EQ(outcome.failed_expectations, 0) << transcript.str();
  if (refusal.empty()) {
    EXPECT_EQ(outcome.refused_edits, 0) << transcript.str();
    EXPECT_EQ(errors.str(), "");
  } else {
    EXPECT_EQ(outcome.refused_edits, 1);
    EXPECT_NE(
        transcript.str().find("> " + std::string(GetParam().line) +
                              "\n  refused: " + refusal + "\n> say after\n"),
        std::string::npos)
        << transcript.str();
    // The refusal also goes to the error stream, with the script's file and line.
    EXPECT_EQ(errors.str(), "t.scn:1: " + refusal + "\n");
  }
}

// The rows have no name generator, so gtest names them by index.
INSTANTIATE_TEST_SUITE_P(All, ScenarioPoints, testing::ValuesIn(kPoints));

// A script saved by an editor that writes a byte order mark reads as the
// same script without it; the mark anywhere else is no command.
TEST(ScenarioText, AByteOrderMarkIsSkipped) {
  auto host = make_host();
  ScenarioScript script;
  std::string error;
  // The lines end in CRLF; the source kept for the first command must contain neither the mark nor
  // the '\r'.
  ASSERT_TRUE(parse_scenario("\xEF\xBB\xBFopen 30\r\nframes 1\r\n", "t.scn",
                             *host, script, error))
      << error;
  ASSERT_EQ(script.commands.size(), 2u);
  EXPECT_EQ(script.commands[0].source, "open 30");
  EXPECT_EQ(script.commands[0].line, 1);
  EXPECT_FALSE(parse_scenario("frames 1\n\xEF\xBB\xBFopen 30\n", "t.scn", *host,
                              script, error));
  EXPECT_EQ(error, "t.scn:2: unknown command '\xEF\xBB\xBFopen'");
}

TEST(ScenarioPictures, FollowTheLightAndTheClosedWindows) {
  auto host = make_host();
  // The folder is removed before use so that pictures left by an earlier run cannot satisfy the
  // reads below.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "scenario_commands_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string day = (folder / "day.png").string();
  const std::string night = (folder / "night.png").string();
  ScenarioScript script;
  std::string error;
  // The quotes keep a temp path that contains spaces as one word. The day picture comes before
  // light night and the night picture after both light night and PANEL_LIGHTS, and the closed
  // window 30 is asked for last.
  ASSERT_TRUE(
      parse_scenario("set ALTITUDE 100\nmodel off\nframes 1\n"
                     "picture MAIN_PANEL \"" +
                         day +
                         "\"\nlight night\nset PANEL_LIGHTS 1\n"
                         "picture MAIN_PANEL \"" +
                         night + "\"\npicture 30 closed.png\n",
                     "t.scn", *host, script, error))
      << error;
  auto bitmaps = std::make_unique<MemoryBitmaps>();
  Image face(20, 20);
  // Every channel of every pixel is 200, so the face is an even grey.
  for (size_t i = 0; i < face.rgb.size(); ++i) face.rgb[i] = 200;
  Image hand(3, 1);
  // A 3 x 1 white needle drawn from (10,10) pointing right covers (10,10) to (12,10), so (11,10)
  // lies on it whatever the pivot does there.
  for (size_t i = 0; i < hand.rgb.size(); ++i) hand.rgb[i] = 255;
  bitmaps->add(1, face);
  bitmaps->add(2, hand);
  WindowRenderer renderer(std::move(bitmaps));
  std::ostringstream transcript, errors;
  // Given pictures_folder, the run also saves a picture of each open section at the end, listed
  // under "> pictures".
  const ScenarioOutcome outcome = run_scenario(
      script, *host, transcript, errors,
      {.renderer = &renderer, .pictures_folder = (folder / "end").string()});
  // Asking for a picture of a closed window only writes a line to the transcript and is not
  // counted as a failed picture.
  EXPECT_EQ(outcome.failed_pictures, 0) << errors.str();
  EXPECT_NE(transcript.str().find("  window 30 is not open\n"),
            std::string::npos)
      << transcript.str();
  EXPECT_NE(transcript.str().find("> pictures\n  Window00.png: 20 x 20\n"),
            std::string::npos)
      << transcript.str();

  // The needle points right from (10,10): white by day; by night with the
  // panel lights on it is luminous and the face takes the night tint.
  Image seen;
  ASSERT_TRUE(read_image_file(day, seen, error)) << error;
  // Index 0 is red. By day the needle keeps its white, and (5,5), away from the needle, keeps the
  // face's 200.
  EXPECT_EQ(seen.at(11, 10)[0], 255);
  EXPECT_EQ(seen.at(5, 5)[0], 200);
  ASSERT_TRUE(read_image_file(night, seen, error)) << error;
  EXPECT_EQ(seen.at(11, 10)[0], 255);
  // At night the needle's red stays 255 but its blue is 170, and the face's red drops below 100.
  EXPECT_EQ(seen.at(11, 10)[2], 170);
  EXPECT_LT(seen.at(5, 5)[0], 100);
  std::filesystem::remove_all(folder);
}

// A gauge draws nothing before its first frame: a picture taken before any
// frame, by the script or at the end, runs that frame first, as the
// simulator does before it shows a window; later pictures run none.
TEST(ScenarioPictures, TheFirstFrameRunsBeforeTheFirstPicture) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "scenario_first_frame_test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string first = (folder / "first.png").string();
  const std::string again = (folder / "again.png").string();
  // First run: the script takes two pictures and the first one must be drawn. Second run: an empty
  // script leaves only the end picture of Window00.
  const std::pair<std::string, std::string> runs[] = {
      {"picture MAIN_PANEL \"" + first + "\"\npicture MAIN_PANEL \"" + again +
           "\"\n",
       first},
      {"", (folder / "end" / "Window00.png").string()},
  };
  for (const auto& [text, drawn] : runs) {
    auto host = make_host();
    ScenarioScript script;
    std::string error;
    ASSERT_TRUE(parse_scenario(text, "t.scn", *host, script, error)) << error;
    auto bitmaps = std::make_unique<MemoryBitmaps>();
    Image face(20, 20);
    Image hand(3, 1);
    // Only the needle is filled with white; the face image keeps its default pixels, so any 255
    // found in a picture comes from the drawn needle.
    for (size_t i = 0; i < hand.rgb.size(); ++i) hand.rgb[i] = 255;
    bitmaps->add(1, face);
    bitmaps->add(2, hand);
    WindowRenderer renderer(std::move(bitmaps));
    std::ostringstream transcript, errors;
    const ScenarioOutcome outcome = run_scenario(
        script, *host, transcript, errors,
        {.renderer = &renderer, .pictures_folder = (folder / "end").string()});
    EXPECT_EQ(outcome.failed_pictures, 0) << errors.str();
    const std::string said =
        "  one frame runs first: gauges are drawn at their first frame\n";
    const size_t at = transcript.str().find(said);
    ASSERT_NE(at, std::string::npos) << transcript.str();
    // Searching again from at + 1 must find nothing: the extra frame is announced once, so the
    // second picture in the first run adds no frame.
    EXPECT_EQ(transcript.str().find(said, at + 1), std::string::npos)
        << transcript.str();
    // In both runs exactly one frame has run: the one added before the first picture.
    EXPECT_EQ(host->frame(), 1);
    Image seen;
    ASSERT_TRUE(read_image_file(drawn, seen, error)) << error;
    // The white needle on the black face.
    EXPECT_NE(std::find(seen.rgb.begin(), seen.rgb.end(), 255), seen.rgb.end())
        << drawn;
  }
  std::filesystem::remove_all(folder);
}

TEST(ScenarioPictures, APictureThatCannotBeWrittenIsAFailure) {
  auto host = make_host();
  ScenarioScript script;
  std::string error;
  // The folder in the path does not exist, so writing the file fails.
  ASSERT_TRUE(parse_scenario("picture MAIN_PANEL /nonexistent-folder/x.png",
                             "t.scn", *host, script, error));
  // The bitmap store is empty, so the gauge's bitmaps cannot be found when the window is drawn.
  WindowRenderer renderer(std::make_unique<MemoryBitmaps>());
  std::ostringstream transcript, errors;
  const ScenarioOutcome outcome =
      run_scenario(script, *host, transcript, errors, {.renderer = &renderer});
  // The failed write is counted and reported once, with the line of the picture command.
  EXPECT_EQ(outcome.failed_pictures, 1);
  EXPECT_EQ(errors.str(), "t.scn:1: cannot write /nonexistent-folder/x.png\n");
  // The missing bitmaps are notes, not failures.
  EXPECT_NE(transcript.str().find(
                "  note: Face element 1: the module holds no bitmap 1\n"),
            std::string::npos)
      << transcript.str();
}

}  // namespace
